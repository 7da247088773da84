// The month view's events laid out as pieces: the item cache of the shown
// dates, one chain of pieces per cached event (cut per day for timed events,
// per week row for all-day ones, a run of hidden days always one piece), the
// two piece lists, their entry lines and rectangles, the selected piece, and
// storing the user's new and changed events.
//
// Invariant: every cached record's chain lies in exactly one list, chosen
// by its DayEvent, and the record's FirstPiece is the chain's first piece.
// Stores raise on failure: they are caught here, the piece stays new or
// changed and the view tells the user later. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/session/LocalDataView.h"
#include "client/session/TwDataViewListener.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/common/TwEventRangeCache.h"
#include "platform/binding/ustring.h"
#include "platform/gui/drop_data.h"
#include "platform/tools/date_time.h"

class TwItemController;
class TwMonthGrid;
class TwMonthViewBase;

class TwMonthLayout final : public TwDataViewListener {
public:
    using UString = binding::UString;

    // Category words and their colours, the first found winning; in English,
    // as every category name the product shows a person.
    struct CategoryColor {
        const char16_t* word;
        uint32_t color;
    };
    static constexpr CategoryColor kCategoryColors[] = {
        {u"Work", 0x000080}, {u"Leisure", 0x008000}, {u"Hobby", 0xFFFF00}, {u"Social", 0x800000}, {u"Sport", 0x00FF00},
    };
    static constexpr const char16_t* kFilterOptionsName = u"EventFilterOptions";

    explicit TwMonthLayout(TwMonthViewBase& view);
    ~TwMonthLayout();
    TwMonthLayout(const TwMonthLayout&) = delete;
    TwMonthLayout& operator=(const TwMonthLayout&) = delete;

    void Start(TwMonthGrid& grid, std::span<const tools::Date> dates, LocalDataViewRef dataView,
               const UString& calendarPath);
    // Stores and drops a selected piece, then loads the dates anew.
    void Reload(std::span<const tools::Date> dates);
    // Stores and drops a selected piece; when the cache holds the dates
    // already, the cached events are cut again for them and placed (no
    // query, no empty moment), else they load. True when they load.
    bool SetDates(std::span<const tools::Date> dates);
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

    // ---- pieces ----
    void LoadPiece(const TwVEvent& record, TwEventPiece& piece);
    static uint32_t GetCategoryColor(const UString& categories);
    TwEventPiece* AddPiece(std::unique_ptr<TwEventPiece> piece);
    void SplitIntoList(TwEventPiece& piece);
    void RemovePiece(TwEventPiece* piece);
    // The list holding the piece; null when none does.
    TwEventPieceList* FindListOf(const TwEventPiece* piece, bool* isDay = nullptr);
    // Joins the chain back into its first piece, which takes the end.
    void JoinPieces(TwEventPiece& piece);
    // Takes the event's whole chain out of its piece list and repaints its
    // cells.
    void RemoveChain(TwEventPiece& piece);
    // The list goes to every piece of the chain from piece on; the event
    // then counts as changed.
    void SetLinks(const TwLinkList& links, TwEventPiece& piece);
    void SetParticipants(const TwParticipantList& participants, TwEventPiece& piece);
    void ReAddPieces();
    void SortTimedPieces();
    void SortDayPieces();
    // The month's orders: the timed or all-day order, then the highlighted
    // piece after the other.
    static int32_t CompareTimed(const TwEventPiece& a, const TwEventPiece& b);
    static int32_t CompareDay(const TwEventPiece& a, const TwEventPiece& b);
    static void CopyPiece(TwEventPiece& target, const TwEventPiece& source);
    static void CopyWholeEvent(TwEventPiece& out, const TwEventPiece& piece);
    void SetHighlighted(bool flag, TwEventPiece& piece);

    // ---- placing ----
    // Entry lines into Lane of a list sorted by start: two pieces share a
    // line only when one ends before the other starts. withTimes keys the
    // starts by their times too.
    static void AssignLines(const TwEventPieceList& pieces, bool withTimes);
    // Sorts, gives lines and places the lists that changed (with all,
    // both).
    void ArrangePieces(bool all);
    void ArrangeDayPieces();
    void ArrangeTimedPieces();
    void PlaceDayPieces();
    void PlaceTimedPieces();
    // After a resize: the same lines, new rectangles.
    void RePlacePieces();
    // The timed event uid stays in sight in its day cell: placed below the
    // cell's last line, it takes the lowest whole line a timed entry holds
    // there (a cut line under it is left empty), so the cell shows its
    // first entries and then it, still in the order of their starts.
    // Empty: none. Kept for later placements.
    void KeepInSight(const UString& uid);

    // ---- selection and storing ----
    TwEventPiece* NewPiece(const tools::DateTime& start, const tools::DateTime& end, bool allDay);
    void SelectPiece(TwEventPiece* piece, bool allDay, bool announce);
    // Lets the selection go with its change flags; an event whose change
    // could not be stored shows its stored values again (ShowStored).
    void ForgetSelectedPiece();
    // The chain shows its record's values again; a new event without a
    // record (isNew) leaves the lists.
    void ShowStored(TwEventPiece& piece, bool isNew);
    void SaveSelected();
    // Every piece of the chain from piece on takes the title, unless the
    // selected piece has it already.
    void SetTitle(const UString& title, TwEventPiece& piece);
    void CommitSelected(TwEventPiece* piece);
    void UpdateItem(TwEventPiece& piece);
    void StoreNewPiece(TwEventPiece& piece);
    void InsertItem(TwEventPiece& piece);
    UString GetDefaultCategory() const;

    // ---- hit tests ----
    // The last timed piece holding timedPoint, else the last all-day piece
    // holding dayPoint; null when none does.
    TwEventPiece* PieceAt(gui::Point timedPoint, gui::Point dayPoint) const;
    static TwEventPiece* PieceInListAt(const TwEventPieceList& list, gui::Point point);
    bool HasPieceAt(gui::Point point) const { return PieceAt(point, point) != nullptr; }

    // The item controller's edit of the selected event.
    void EditSelectedEvent();
    // The controller deletes a selected stored event; without one only an
    // unsaved piece goes (a stored event stays where it is).
    void DeleteSelectedEvent();

    // ---- the item commands and dragging ----
    void CreateItemController(TwEventPiece& piece, bool selectUid);
    void DeleteItemController();
    TwItemController* GetItemController() const { return itemController_.get(); }
    // A data object for dragPiece's event; an empty one without its record.
    std::unique_ptr<gui::DataObject> CreateDragObject();
    // The preview: a copy of the selected event that follows the pointer
    // while the dragged event stays, highlighted, in place.
    void BeginDragPreview();
    void SetDragHighlight(bool flag);
    // Hidden: the preview goes and the dragged event is selected again.
    void SetPreviewHidden(bool hidden);
    // The chain moved by whole days.
    void MovePiece(int32_t days, TwEventPiece& piece);
    // 1 stores the dragged event at the preview's place; 2 cancels.
    void EndDragPreview(int mode);
    // A dragged event is running and its item key is uid.
    bool IsDraggedEvent(const UString& uid) const;
    // The drop manager's links and participants into the selected event,
    // stored when they changed; false when nothing was taken.
    bool DropOnPiece(gui::DropEvent& event, TwEventPiece* piece);

    TwEventRangeCache* GetCache() const { return itemCache_.get(); }
    TwVEvent* FindEventByUid(const UString& uid) const;
    TwVEvent* FindEventOfPiece(const TwEventPiece* piece) const;

    uint8_t isLoading = 0;
    UString keptInSight;
    TwEventPieceList timedPieces;
    TwEventPieceList dayPieces;
    uint8_t hasSelectedPiece = 0;
    uint8_t selectedIsDayPiece = 0;
    uint8_t editingTitle = 0;
    TwEventPiece* selectedPiece = nullptr;
    uint8_t isNewPiece = 0;
    uint8_t titleChanged = 0;
    // More than the times changed (title, links, participants): the whole
    // event is written back, not only its new place.
    uint8_t valuesChanged = 0;
    TwEventPiece savedPiece;
    TwEventPiece* dragPiece = nullptr;
    uint8_t savedIsNew = 0;
    uint8_t savedTitleChanged = 0;
    uint8_t trackUndone = 0;
    uint8_t previewHidden = 0;
    uint8_t dragSavedIsNew = 0;
    uint8_t dragSavedTitleChanged = 0;
    uint8_t dragSavedValuesChanged = 0;
    uint8_t timedPiecesDirty = 1;
    uint8_t dayPiecesDirty = 1;
    uint8_t dayPiecesDaily = 0;
    uint8_t timedPiecesDaily = 1;

private:
    TwEventPieceList& ListOfKind(bool day) { return day ? dayPieces : timedPieces; }
    void MarkDirty(bool day) { (day ? dayPiecesDirty : timedPiecesDirty) = 1; }
    void Split(TwEventPiece& piece, TwEventPiece& next, bool daily);
    void SelectIfChosen(TwVEvent& record, TwEventPiece* piece);

    TwMonthViewBase& view_;
    TwMonthGrid* grid_ = nullptr;
    LocalDataViewRef dataView_;
    std::unique_ptr<TwEventRangeCache> itemCache_;
    UString calendarPath_;
    std::unique_ptr<TwItemController> itemController_;
};
