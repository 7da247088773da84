/*
 * Translates between Qt's MIME data and the client's formats, in both directions. ReadDropData
 * walks the types Qt lists: the type of file names is read through Qt's URL list, while other
 * types are looked up in the format table and passed over when no format maps to them.
 * MakeMimeData asks an offered object for each of its formats and stores the answers under the
 * same table's types.
 */
#include "platform/gui/drop_mime.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

namespace gui {

std::shared_ptr<DropData> ReadDropData(const QMimeData* mime) {
    if (mime == nullptr) return nullptr;
    auto data = std::make_shared<DropData>();
    const auto add = [&data](DropEntry entry) {
        if (data->entries.size() < kMaxDropEntries) data->entries.push_back(std::move(entry));
    };
    const auto refuse = [&data](const std::string& why) {
        if (data->refused.size() < kMaxDropEntries) data->refused.push_back(why);
    };
    std::string why;
    const uint32_t bookmark = GetBookmarkFormats().front();
    for (const QString& type : mime->formats()) {
        // Stops before another format's data is fetched once the list is full; the loop over URLs
        // below has no such test and relies on add to drop the surplus.
        if (data->entries.size() >= kMaxDropEntries) break;
        const std::string name = type.toStdString();
        if (name == GetFormatMimeType(kFormatFileName)) {
            // Local files are file names; other URLs bookmarks of themselves.
            for (const QUrl& url : mime->urls()) {
                if (url.isLocalFile()) {
                    add({kFormatFileName, url.toLocalFile().toStdString().substr(0, kMaxDropText), std::nullopt});
                } else if (auto read = DecodeBookmark(url.toString().toStdString(), why)) {
                    // Braced values are evaluated left to right, so the address is copied before
                    // read is moved away.
                    add({bookmark, read->address, std::move(read)});
                } else {
                    refuse(why);
                }
            }
            continue;
        }
        const uint32_t format = FindFormatOfMimeType(name);
        if (format == 0) continue;
        const QByteArray bytes = mime->data(type);
        if (format == bookmark) {
            const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
            if (auto read = DecodeBookmark(text, why)) {
                add({bookmark, read->address, std::move(read)});
            } else {
                refuse(why);
            }
        } else if (const std::string tooLong = WhyTooLong(format, static_cast<size_t>(bytes.size())); !tooLong.empty()) {
            refuse(tooLong);
        } else {
            add({format, std::string(bytes.constData(), static_cast<size_t>(bytes.size())), std::nullopt});
        }
    }
    return data;
}

std::unique_ptr<QMimeData> MakeMimeData(DataObject& object) {
    auto mime = std::make_unique<QMimeData>();
    for (const uint32_t format : object.GetFormats()) {
        DataRequest request;
        request.format = format;
        if (!object.GetData(request)) continue;
        const QString type = QString::fromStdString(GetFormatMimeType(format));
        // An id without a registered MIME type has no name to travel under.
        if (type.isEmpty()) continue;
        // When an object fills both, the bookmark wins and the bytes are ignored.
        const std::string bytes = request.bookmark ? EncodeBookmark(*request.bookmark) : request.bytes;
        mime->setData(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    return mime;
}

}  // namespace gui
