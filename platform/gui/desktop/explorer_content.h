// The desktop's explorer as its content nodes meet it: a node is made by a
// factory registered under a service name, told its own URL, asked for its
// commands and runs them against a command environment, which hears when a
// command ends and which children the node has. The records that cross:
// the content type, a sorting level, a popup-menu entry and the command
// event. Each interface is known by one id; a node that offers it answers
// that id's key with the part.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstdint>

namespace desktop {

// A node's content type; Subtype stays empty for the schedule's nodes.
struct ContentType {
    binding::UString Type;
    binding::UString Subtype;
};

// One sorting level the desktop applies to a node's children.
struct SortingInfo {
    binding::UString PropertyName;
    bool Ascending = true;
};

// Flags of a popup-menu entry.
inline constexpr int32_t kMenuEntryChecked = 1;
inline constexpr int32_t kMenuEntrySeparator = 4;
inline constexpr int32_t kMenuEntryDisabled = 8;

// One entry of a node's popup menu; Command is what the node's Execute
// understands. A separator has neither text nor command.
struct ExplorerMenuEntry {
    binding::UString Text;
    binding::UString Command;
    binding::UString HelpUrl;
    int32_t Id = 0;
    int32_t Flags = 0;
    int32_t Position = 0;
};

// What a node hands back to its environment when a command ends.
struct ExplorerCommandEvent {
    binding::Reference<binding::XInterface> Source;
    binding::Reference<binding::XInterface> Context;
    binding::UString Command;
    binding::Any Argument;
};

// The event of a command run on source with argument (no context).
ExplorerCommandEvent MakeCommandEvent(binding::XInterface* source, const binding::UString& command,
                                      const binding::Any& argument);

class XExplorerCommandEnvironment : public virtual binding::XInterface {
public:
    virtual void CommandFinished(const ExplorerCommandEvent& event) = 0;
    virtual void CommandAborted(const ExplorerCommandEvent& event) = 0;
    // One child of the node; text is relative to the node's own URL.
    virtual void ChildFound(const ExplorerCommandEvent& event, int32_t flags, const binding::UString& text) = 0;
};

class XExplorerContent : public virtual binding::XInterface {
public:
    virtual binding::UString GetOwnURL() = 0;
    // False when the URL names nothing that exists; the node shows nothing.
    virtual bool SetOwnURL(const binding::UString& url) = 0;
};

class XExplorerCommands : public virtual binding::XInterface {
public:
    // A sequence of strings.
    virtual binding::Sequence GetCommands() = 0;
    // An unknown command does nothing; environment may be empty.
    virtual void Execute(const binding::UString& command, const binding::Any& argument,
                         const binding::Reference<XExplorerCommandEnvironment>& environment) = 0;
};

// The keys, assigned once; the same on every call.
binding::InterfaceKey ExplorerContentKey();
binding::InterfaceKey ExplorerCommandsKey();
binding::InterfaceKey ExplorerCommandEnvironmentKey();

// The record types, registered by name on first use.
const binding::TypeDescription* ContentTypeType();
const binding::TypeDescription* SortingInfoType();
const binding::TypeDescription* ExplorerMenuEntryType();
// A popup menu: a sequence of ExplorerMenuEntry.
const binding::TypeDescription* PopupMenuType();

// Registers a factory under serviceName with the process service manager
// that makes a node through the record the getter gives (asked at each
// creation). False when the name is taken.
[[nodiscard]] bool RegisterContentFactory(const binding::UString& serviceName,
                                          const binding::ClassRecord* (*classRecord)());

}  // namespace desktop
