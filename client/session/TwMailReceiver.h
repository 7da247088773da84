// The receiver of vCalendar mail that the session keeps: it reads the
// configured mail in-trays. The mail layer installs a maker of it in the
// hook registry; without one the session has no receiver.
#pragma once

#include <string>

struct TwReceiveProtocolOptions;

class TwMailReceiver {
public:
    virtual ~TwMailReceiver() = default;

    // Applies the options: closes in-trays no longer listed and opens the
    // new ones; when disabled closes them all.
    virtual void SetReceiveOptions(const TwReceiveProtocolOptions& options) = 0;
    // The options in force, as the receiver keeps them.
    virtual const TwReceiveProtocolOptions& GetReceiveOptions() const = 0;
    // What the windows' status line says of the mail in (mail waiting, the
    // count taken); empty for nothing.
    virtual std::string GetNote() const { return {}; }
};
