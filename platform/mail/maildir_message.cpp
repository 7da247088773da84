/*
 * Turns the raw bytes of one mail message into a MaildirMessage and decides which sender that
 * message vouches for. ParseMaildirMessage scans the shape, counts the parse and runs
 * ReadWithGMime on a thread with a large stack; ReadWithGMime fills in the headers, then walks the
 * MIME tree through ReadPart and ReadLeaf. What lands in the result is copied out of GMime's
 * objects, so it outlives them. The parse counter and the one-time GMime setup are the state
 * shared between calls.
 */
#include "platform/mail/maildir_message.h"

#include <gmime/gmime.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"

namespace mail {

namespace {

std::atomic<std::size_t> g_parseCount{0};

// The stack GMime reads on: room for the deepest recursion the shape caps
// let through (kMaxParts nested parts, each a few KB with sanitizers) many
// times over. Only what is used is ever touched.
constexpr std::size_t kParseStackSize = 64u << 20;

// GMime must be set up before its streams and parsers are made; call_once makes a second thread
// wait until the first has finished doing so.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <class T>
struct GObjectRef {
    T* object = nullptr;
    // Takes over a reference the caller already owns and adds none. Wrapping a borrowed object,
    // such as the list from g_mime_message_get_from, would release it twice.
    explicit GObjectRef(T* o) : object(o) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (object != nullptr) g_object_unref(object);
    }
};

std::string MimeType(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (type == nullptr) return "text/plain";
    char* text = g_mime_content_type_get_mime_type(type);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// Writing the content to the stream undoes the transfer encoding, so a base64 body "SGk=" ends up
// as the two bytes "Hi". A part without content succeeds with empty data.
bool ReadLeaf(GMimePart* part, MessagePart& out, std::string& why) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) return true;
    GObjectRef<GMimeStream> sink(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, sink.object) < 0) {
        why = "a part cannot be decoded";
        return false;
    }
    // The array belongs to the stream, so its bytes are copied before sink releases it.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.object));
    if (bytes != nullptr) out.data.assign(bytes->data, bytes->data + bytes->len);
    return true;
}

// budget is one counter shared by the whole tree, while depth grows per branch. Multiparts use up
// budget too: part number kMaxParts brings it to 0 and passes, the next brings it to -1 and fails.
bool ReadPart(GMimeObject* object, int depth, int& budget, MessagePart& out, std::string& why) {
    if (--budget < 0) {
        why = "the message has more than " + std::to_string(kMaxParts) + " parts";
        return false;
    }
    out.contentType = MimeType(object);
    if (GMIME_IS_MULTIPART(object)) {
        // The body is at depth 0. A multipart at depth kMaxDepth fails, but a leaf at that depth
        // is still read.
        if (depth >= kMaxDepth) {
            why = "the message nests deeper than " + std::to_string(kMaxDepth);
            return false;
        }
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            // The reference stays valid during the recursion, which grows only the child's own
            // parts; the next emplace_back here may move it.
            MessagePart& child = out.parts.emplace_back();
            if (!ReadPart(g_mime_multipart_get_part(multipart, i), depth + 1, budget, child, why)) return false;
        }
        return true;
    }
    // A forwarded message stays one opaque leaf.
    if (GMIME_IS_PART(object)) return ReadLeaf(GMIME_PART(object), out, why);
    return true;
}

// The address of the one mailbox value names, else empty.
std::string SingleMailbox(const char* value) {
    if (value == nullptr) return {};
    InternetAddressList* list = internet_address_list_parse(nullptr, value);
    if (list == nullptr) return {};
    std::string out;
    if (internet_address_list_length(list) == 1) {
        InternetAddress* address = internet_address_list_get_address(list, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            if (addr != nullptr) out = addr;
        }
    }
    // This list came from the parse call and is owned here, and addr points into it, so the copy
    // into out has to come first.
    g_object_unref(list);
    return out;
}

void ReadSenderPaths(GMimeMessage* message, MaildirMessage& out) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = header != nullptr ? g_mime_header_get_name(header) : nullptr;
        if (name == nullptr) continue;
        if (g_ascii_strcasecmp(name, "Sender") != 0 && g_ascii_strcasecmp(name, "Return-Path") != 0) continue;
        // Tested before adding, so exactly kMaxSenderHeaders headers are all kept and only one
        // more sets the flag.
        if (out.senderPaths.size() == kMaxSenderHeaders) {
            out.senderPathsCut = true;
            return;
        }
        // A value naming no single mailbox is kept as an empty string, which later makes
        // GetVouchedSender refuse.
        out.senderPaths.push_back(SingleMailbox(g_mime_header_get_value(header)));
    }
}

// The size test comes first because std::equal reads as many characters of b as a has. Only ASCII
// letters are folded, whatever the locale.
bool SameAddress(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

}  // namespace

bool ReadWithGMime(std::string_view bytes, MaildirMessage& out, std::string& why) {
    out = MaildirMessage();
    if (bytes.empty()) {
        why = "the file holds no mail message";
        return false;
    }
    InitGMime();
    // The memory stream copies the bytes; GMime never reads past them.
    GObjectRef<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.object));
    GObjectRef<GMimeMessage> message(g_mime_parser_construct_message(parser.object, nullptr));
    if (message.object == nullptr) {
        why = "the file holds no mail message";
        return false;
    }
    if (const char* subject = g_mime_message_get_subject(message.object)) out.title = subject;
    InternetAddressList* from = g_mime_message_get_from(message.object);
    if (from != nullptr && internet_address_list_length(from) == 1) {
        InternetAddress* address = internet_address_list_get_address(from, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            // An empty address counts as no From; otherwise it would match the empty entries of
            // senderPaths.
            if (addr != nullptr && *addr != '\0') out.from = std::string(addr);
        }
    }
    ReadSenderPaths(message.object, out);
    if (GDateTime* date = g_mime_message_get_date(message.object)) {
        // Seconds since the epoch carry no zone: 12:00 +0200 is stored as 10:00 UTC.
        out.dateCreated = static_cast<std::time_t>(g_date_time_to_unix(date));
    }
    GMimeObject* body = g_mime_message_get_mime_part(message.object);
    // A message with headers but no body is still a message; its body part stays empty.
    if (body == nullptr) return true;
    int budget = kMaxParts;
    return ReadPart(body, 0, budget, out.body, why);
}

namespace {

// Runs work on a thread with a stack of kParseStackSize and waits for it;
// on the calling thread when no such thread can be had (the scan's caps
// still bound the recursion).
void RunOnParseStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        work();
        return;
    }
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // work is passed by address, which holds because this function joins the thread before
    // returning. If the stack size is refused, no thread is created, so work runs exactly once
    // either way.
    const bool started = pthread_attr_setstacksize(&attributes, kParseStackSize) == 0 &&
                         pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        work();
        return;
    }
    // The join also makes what the thread wrote visible to the caller.
    pthread_join(thread, nullptr);
}

}  // namespace

// With a From and no Sender or Return-Path the loop has nothing to refuse and From is returned. A
// cut list refuses outright, as an unread header might disagree.
std::optional<std::string> GetVouchedSender(const MaildirMessage& message) {
    if (!message.from || message.senderPathsCut) return std::nullopt;
    for (const std::string& path : message.senderPaths) {
        if (!SameAddress(path, *message.from)) return std::nullopt;
    }
    return message.from;
}

// Compares characters, not whole types: "text/plain" also matches "text/plainer", and an empty
// prefix matches everything.
bool ContentTypeStartsWith(std::string_view type, std::string_view prefix) {
    if (type.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (g_ascii_tolower(type[i]) != g_ascii_tolower(prefix[i])) return false;
    }
    return true;
}

std::size_t GetMimeParseCount() { return g_parseCount.load(); }

void CountMimeParse() { ++g_parseCount; }

bool ParseMaildirMessage(std::string_view bytes, MaildirMessage& out, std::string& why) {
    out = MaildirMessage();
    if (!CheckMessageShape(ScanMessageShape(bytes), why)) return false;
    // GMime takes no stream over no bytes (an empty file reads as none).
    if (bytes.empty()) {
        why = "the file holds no mail message";
        return false;
    }
    // Counted after both early returns, so messages refused by the scan and empty files leave the
    // counter alone.
    ++g_parseCount;
    bool read = false;
    // Capturing by reference works because RunOnParseStack returns only once the work is done.
    RunOnParseStack([&] { read = ReadWithGMime(bytes, out, why); });
    return read;
}

}  // namespace mail
