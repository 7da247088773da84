// What the explorer node tests share: a command environment and a property
// listener that record what they hear, and a node made by its class record
// with its URL set.
#pragma once

#include <string>
#include <vector>

#include "client/explorer/TwExplorerNode.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/gui/desktop/explorer_content.h"
#include "platform/gui/test_hooks.h"

namespace explorer_test {

class RecordingEnvironment final : public binding::RemoteObject, public desktop::XExplorerCommandEnvironment {
public:
    void CommandFinished(const desktop::ExplorerCommandEvent& event) override {
        finished.push_back(binding::Narrow(event.Command));
    }
    void CommandAborted(const desktop::ExplorerCommandEvent& event) override {
        aborted.push_back(binding::Narrow(event.Command));
    }
    void ChildFound(const desktop::ExplorerCommandEvent&, int32_t flags, const binding::UString& text) override {
        EXPECT_EQ(flags, 1);
        children.push_back(binding::Narrow(text));
    }

    std::vector<std::string> finished;
    std::vector<std::string> aborted;
    std::vector<std::string> children;
};

class RecordingListener final : public binding::RemoteObject, public binding::XPropertyChangeListener {
public:
    void disposing(const binding::EventObject&) override {}
    void propertyChange(const binding::PropertyChangeEvent& event) override {
        binding::UString text;
        (void)event.newValue.GetString(text);
        heard.push_back(binding::Narrow(event.propertyName) + "=" + binding::Narrow(text));
        events.push_back(event);
    }

    std::vector<std::string> heard;
    std::vector<binding::PropertyChangeEvent> events;
};

// A new node of the class; its URL set when url is given.
inline binding::Reference<TwExplorerNode> MakeNode(const binding::ClassRecord* record, const char* url = nullptr) {
    const binding::Reference<binding::XInterface> made = record->Create();
    binding::Reference<TwExplorerNode> node(binding::CastTo<TwExplorerNode>(made.get()));
    if (node && url != nullptr) (void)node->SetOwnURL(binding::Wide(url));
    return node;
}

inline void RunCommand(TwExplorerNode& node, const char16_t* command, const binding::Reference<RecordingEnvironment>& env,
                const binding::Any& argument = {}) {
    node.Execute(binding::UString(command), argument,
                 binding::Reference<desktop::XExplorerCommandEnvironment>(env.get()));
}

inline binding::Any Bool(bool value) {
    binding::Any any;
    any.SetBool(value);
    return any;
}

inline std::string Text(const binding::Any& value) {
    binding::UString text;
    (void)value.GetString(text);
    return binding::Narrow(text);
}

// The message boxes shown by work posted so far: a marker posted after it
// runs after it, so the loop runs only until the marker has run.
inline std::vector<gui::test::MessageBoxRecord> BoxesShownLater() {
    bool reached = false;
    if (gui::Application::PostUserEvent([&reached](uint32_t) { reached = true; }) == 0) return {};
    gui::Application::RunUntil([&reached] { return reached; });
    return gui::test::TakeMessageBoxLog();
}

}  // namespace explorer_test
