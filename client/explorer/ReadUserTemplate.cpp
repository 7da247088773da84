/*
 * Builds a starting user record from a text file; the overload without a path finds the file in
 * the configuration folder and delegates to the other.
 */
#include "client/explorer/ReadUserTemplate.h"

#include "client/session/TwClientFolders.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/dataview/TwObjectTextReader.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/path.h"

bool ReadUserTemplate(TwResource& out) {
    const std::string folder = binding::Narrow(GetConfigDirectory());
    if (folder.empty()) return false;
    return ReadUserTemplate(tools::Path(folder).Append(kUserTemplateName).GetText(), out);
}

bool ReadUserTemplate(const std::string& path, TwResource& out) {
    if (!tools::Exists(tools::Path(path))) return false;
    tools::FileStream file(path, tools::FileStream::kModeRead);
    if (!file.IsOpen()) return false;
    TwResource made;
    made.IsAdministrator = 0;
    TwObjectTextReader::ReadObject(file, made);
    // Done after the read, so that a uid the file carries is replaced as well.
    MakeUniqueId(made.Uid);
    out.AssignMembers(made);
    return true;
}
