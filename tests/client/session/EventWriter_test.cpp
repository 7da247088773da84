// The one writer's refusals: whichever write a caller makes, a refusal keeps
// its class and leaves with a reason a person can read, the server's own
// text when it gave one.
#include "client/session/EventWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/session/TwCantConnectException.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::UString;

// Raises what it is told on every write, or records the write.
class RefusingServer final : public remote_test::NullDataView {
public:
    // Only the first change's type is recorded, so the list must hold at least one. In the
    // expected texts an insert shows as 2, an update or a move as 3 and a removal as 1.
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        Write(binding::Narrow(path) + " " + binding::Narrow(uid) + " " + std::to_string(changes.At(0)->Type));
    }
    // Of the two calendars passed, the first path and uid are recorded. The copies below read from
    // Events of b and must still be noted under the writer's own calendar, which shows that the
    // destination comes first.
    void createFromTemplate(const UString& path, const UString& uid, const UString&, const UString&, const UString&,
                            const TwPropertyValueList&) override {
        Write(binding::Narrow(path) + " " + binding::Narrow(uid) + " copy");
    }
    void removeRecurrency(const UString& path, const UString& uid, const UString&, const UString&) override {
        Write(binding::Narrow(path) + " " + binding::Narrow(uid) + " detach");
    }

    // While this is empty, writes are recorded. It is looked up at each write, so a test can
    // change it after the writer has been built.
    std::function<void()> raise;
    std::vector<std::string> written;

private:
    // Raising comes before recording, so a refused write leaves no entry in written. The refusal
    // test relies on this when it expects the list to be empty at the end.
    void Write(std::string what) {
        if (raise) raise();
        written.push_back(std::move(what));
    }
};

// One way of writing through an EventWriter. The name serves only to tell which write failed in a
// trace.
struct Operation {
    const char* name;
    std::function<void(const EventWriter&)> run;
};

// The order here is the order of the expected records in the first test, so a write added or moved
// here needs the same change there. The refusal test runs the same list and picks up a new entry
// by itself.
std::vector<Operation> Operations() {
    // The lambdas that need these times capture them by value, because they run after this
    // function has returned.
    const EventWriter::Times times{tools::DateTime(tools::Date(20260507), tools::Time(9, 0)),
                                   tools::DateTime(tools::Date(20260507), tools::Time(10, 0)), false};
    return {
        {"insert a record", [](const EventWriter& w) { w.Insert(TwEvent()); }},
        {"insert values", [](const EventWriter& w) { w.Insert(TwPropertyValueList()); }},
        {"update", [](const EventWriter& w) { w.Update(UString(u"e1"), TwPropertyValueList()); }},
        {"update a record", [](const EventWriter& w) { w.UpdateRecord(UString(u"e1"), TwEvent()); }},
        {"move", [times](const EventWriter& w) { w.Move(UString(u"e1"), times); }},
        {"remove", [](const EventWriter& w) { w.Remove(UString(u"e1")); }},
        {"detach", [](const EventWriter& w) { w.RemoveRecurrency(UString(u"s\\20260507"), UString(u"n1")); }},
        {"copy", [times](const EventWriter& w) { w.Copy(UString(u"Events"), UString(u"b"), UString(u"e1"), times); }},
        {"copy with values",
         [](const EventWriter& w) {
             // The source calendar differs from the writer's on purpose: had the writer mixed up
             // source and destination, the record would name Events b.
             w.CopyWith(UString(u"Events"), UString(u"b"), UString(u"e1"), TwPropertyValueList());
         }},
    };
}

// With raise left empty, the nine operations leave nine records in order. All of them must begin
// with the path and uid the writer was built with, even where an operation names another calendar.
TEST(EventWriter, EveryWriteGoesToTheWritersCalendar) {
    const tools::Ref<RefusingServer> server = tools::Make<RefusingServer>();
    const EventWriter writer(*server, UString(u"Client.Rights.Tasks"), UString(u"a"));
    for (const Operation& operation : Operations()) operation.run(writer);
    EXPECT_EQ(server->written,
              (std::vector<std::string>{"Client.Rights.Tasks a 2", "Client.Rights.Tasks a 2", "Client.Rights.Tasks a 3",
                                        "Client.Rights.Tasks a 3", "Client.Rights.Tasks a 3", "Client.Rights.Tasks a 1",
                                        "Client.Rights.Tasks a detach", "Client.Rights.Tasks a copy",
                                        "Client.Rights.Tasks a copy"}));
}

// The class a caller catches it by.
std::string KindOf(const std::function<void()>& run, std::string& reason) {
    // The handlers are tried from the top, so the general binding::Exception has to stay last:
    // placed earlier it would also take the classes derived from it and report them as "other".
    try {
        run();
    } catch (const TwCantConnectException& e) {
        reason = e.what();
        return "no server";
    } catch (const binding::AccessDeniedException& e) {
        reason = e.what();
        return "access";
    } catch (const binding::ContainerNotExistsException& e) {
        reason = e.what();
        return "no calendar";
    } catch (const binding::Exception& e) {
        reason = e.what();
        return "other";
    }
    // Reached when run raised nothing. No refusal below expects this kind, so a swallowed refusal
    // fails the comparison.
    return "none";
}

TEST(EventWriter, EveryRefusalKeepsItsClassAndLeavesWithItsReason) {
    // What the server raises, and what must reach the caller: the kind is compared exactly, the
    // reason only for containing a word, so its wording may change around that word.
    struct Refusal {
        const char* name;
        std::function<void()> raise;
        const char* kind;
        const char* reasonHolds;  // a word the reason holds
    };
    // The first four are raised without a text, yet a reason must still come out. The last one
    // brings its own text, which must be found in the reason in place of a mere general
    // explanation.
    const std::vector<Refusal> refusals{
        {"no right", [] { throw binding::AccessDeniedException(); }, "access", "right"},
        {"no calendar", [] { throw binding::ContainerNotExistsException(); }, "no calendar", "calendar"},
        {"no server", [] { throw TwCantConnectException(); }, "no server", "server"},
        {"nothing said", [] { throw binding::RbUserException(); }, "other", "why"},
        {"the server's own text", [] { throw binding::AccessDeniedException(UString(u"locked by bob")); }, "access",
         "locked by bob"},
    };
    const tools::Ref<RefusingServer> server = tools::Make<RefusingServer>();
    const EventWriter writer(*server, UString(u"Client.Rights.Events"), UString(u"a"));
    // Five refusals times nine operations give 45 combinations, all through the one writer and the
    // one server.
    for (const Refusal& refusal : refusals) {
        server->raise = refusal.raise;
        for (const Operation& operation : Operations()) {
            SCOPED_TRACE(std::string(refusal.name) + ", " + operation.name);
            std::string reason;
            // KindOf fills reason as it catches, so this check has to run before the one on the
            // reason's text.
            EXPECT_EQ(KindOf([&] { operation.run(writer); }, reason), refusal.kind);
            EXPECT_NE(reason.find(refusal.reasonHolds), std::string::npos) << reason;
        }
    }
    // No refused write got as far as being recorded, in any of the combinations.
    EXPECT_TRUE(server->written.empty());
}

}  // namespace
