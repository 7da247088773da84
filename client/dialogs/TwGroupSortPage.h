// The grouping levels (ThreadInfos) or sort levels (SortInfos) of a list
// browser's configuration: four levels of a column and a direction. Entries
// beyond the fourth are kept as long as all four levels stay set; changing
// grouping levels drops the opened groups of the changed levels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/dialogs/TwGroupSortLevel.h"
#include "platform/binding/ustring.h"

class FmxControl;
class TwResourcePairTable;
struct TwBrowserConfig;

class TwGroupSortPage {
public:
    static constexpr uint16_t kNoneText = 349;

    // grouping: edits ThreadInfos, else SortInfos.
    TwGroupSortPage(bool grouping, const TwResourcePairTable* names);
    virtual ~TwGroupSortPage();
    TwGroupSortPage(const TwGroupSortPage&) = delete;
    TwGroupSortPage& operator=(const TwGroupSortPage&) = delete;

    // Makes the levels from "!group1" to "!group4" below container; nothing
    // without one.
    void Bind(FmxControl* container);
    void SetConfig(TwBrowserConfig* config) { config_ = config; }
    // Every level's list: the none line, then the columns that may sort or group.
    void FillLists();
    void Load();
    // True when the levels changed.
    bool Store();

    void OnClearAllClicked();

    const binding::UString& GetNoneText() const { return noneText_; }
    uint16_t GetLevelCount() const { return levelCount_; }
    // Null before Bind or beyond the last level.
    TwGroupSortLevel* GetLevel(uint16_t index) const {
        return index < levels_.size() ? levels_[index].get() : nullptr;
    }

private:
    bool sort_;
    TwBrowserConfig* config_ = nullptr;  // not owned
    const TwResourcePairTable* names_;   // not owned
    binding::UString noneText_;
    std::vector<std::unique_ptr<TwGroupSortLevel>> levels_;
    uint16_t levelCount_ = 4;
    gui::Window clearAll_;
};
