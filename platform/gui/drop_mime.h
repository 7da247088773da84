// Drops and offered data as Qt carries them: a drop's MIME data read into
// entries (at most kMaxDropEntries; a text longer than kMaxDropText is left
// out whole and the drop's refused list says so), and an
// offered data object written as MIME data, each format under its type of
// the format table. Used by the windows that take drops and start drags.
#pragma once

#include <memory>

#include "platform/gui/drop_data.h"

class QMimeData;

namespace gui {

// The entries of a drop, in the order Qt lists the formats; null for none.
std::shared_ptr<DropData> ReadDropData(const QMimeData* mime);
// Every format the object gives data for.
std::unique_ptr<QMimeData> MakeMimeData(DataObject& object);

}  // namespace gui
