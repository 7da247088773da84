// A configuration, the frame set and fake components, and a job queue for
// the standalone window's deferred deletion.
#pragma once

#include <gtest/gtest.h>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "frame_tree_support.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"
#include "running_options_fixture.h"
#include "tests/platform/gui/gui_loop.h"

namespace frame_test {

class StandaloneWindowFixture : public RunningOptionsFixture {
protected:
    void SetUp() override {
        RunningOptionsFixture::SetUp();
        static const bool registered = [] {
            RegisterFakeComponents();
            RegisterComponentFactory(TwStandardFrameSet::kPattern, &TwStandardFrameSet::Create);
            return true;
        }();
        (void)registered;
        ComponentLog::Get() = ComponentLog();
        queue_ = std::make_unique<TwGuiJobQueue>();
        SetEventPoster(queue_.get());
    }
    void TearDown() override {
        TwStandaloneWindow::DeleteAll();
        SetEventPoster(nullptr);
        queue_.reset();  // deletes the windows whose jobs did not run
        TwApplicationDispatcher::Delete();  // every window pushed it
        RunningOptionsFixture::TearDown();
    }

    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

    std::unique_ptr<TwGuiJobQueue> queue_;
};

}  // namespace frame_test
