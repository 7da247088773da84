/*
 * Reads an optional text list through a record reader and keeps it only if no read failed.
 */
#include "client/forms/FmxStringList.h"

#include "client/forms/FmxRecordReader.h"

FmxStringList::FmxStringList(const TwResId& id) {
    FmxRecordReader reader(id, id.type == TwResId::kTypeNotGiven ? kDefaultType : id.type);
    if ((reader.Flags() & 0x0001) != 0) texts_ = reader.TextList();
    sound_ = !reader.Failed();
    if (!sound_) texts_.clear();
}
