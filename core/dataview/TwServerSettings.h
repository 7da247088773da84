// Process settings of a schedule server that are not part of its stored
// options: the address it listens on, whether peers may use the anonymous
// login, whether it may listen beyond the loopback address, the password of
// the interoperability account, the other servers it may talk to, the host
// its calendar URLs name, the key that scrambles protected properties in
// stored objects, how much one server takes from its peers (clients at once,
// connections not yet logged in and how long they may stay so, bytes of
// requests queued per connection and bytes held for all peers, bytes
// waiting to be sent per connection, sessions per account and per address,
// participants per item), how failed
// logins are slowed and
// how many writes share one storage commit.
// An installation keeps
// them in "twserver.conf" as "key = value" lines; the password and the key
// are secrets and never appear in any text these settings produce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/ustring.h"

class TwServerSettings {
public:
    static constexpr const char* kFileName = "twserver.conf";
    static constexpr const char* kDefaultListenAddress = "127.0.0.1";
    // A settings file is a few lines; anything larger is refused unread.
    static constexpr size_t kMaxFileSize = 64 * 1024;
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr size_t kMaxPasswordBytes = 1024;
    static constexpr size_t kMaxProtectionKeyBytes = 64;

    // The key names as they stand in the file (compared ignoring ASCII case).
    static constexpr const char* kInteroperabilityPasswordKey = "InteroperabilityPassword";
    static constexpr const char* kAllowAnonymousRemoteKey = "AllowAnonymousRemote";
    static constexpr const char* kListenAddressKey = "ListenAddress";
    static constexpr const char* kProtectionKeyKey = "ProtectionKey";
    static constexpr const char* kWebCalendarAddressKey = "WebCalendarAddress";
    static constexpr const char* kAllowClearTextRemoteKey = "AllowClearTextRemote";
    static constexpr const char* kSmtpEnvelopeSenderKey = "SmtpEnvelopeSender";
    static constexpr const char* kSmtpStartTlsKey = "SmtpStartTls";
    static constexpr const char* kSmtpUserKey = "SmtpUser";
    static constexpr const char* kSmtpPasswordKey = "SmtpPassword";
    static constexpr const char* kPeerServersKey = "PeerServers";
    static constexpr const char* kHostNameKey = "HostName";
    static constexpr const char* kLoginFailureDelayKey = "LoginFailureDelay";
    static constexpr const char* kDefaultHostName = "127.0.0.1";
    // Peers a server may connect to; the list bounds its send threads.
    static constexpr size_t kMaxPeerServers = 256;
    static constexpr const char* kMaxClientsKey = "MaxClients";
    static constexpr const char* kMaxQueuedBytesKey = "MaxQueuedBytes";
    // Clients served at once: one thread each.
    static constexpr uint32_t kDefaultMaxClients = 256;
    static constexpr uint32_t kMaxMaxClients = 4096;
    // Bytes of requests one connection may have queued: at least one
    // message of the largest size the wire takes (16 MiB), at most 1 GiB.
    static constexpr uint64_t kDefaultMaxQueuedBytes = uint64_t{64} << 20;
    static constexpr uint64_t kMinMaxQueuedBytes = uint64_t{16} << 20;
    static constexpr uint64_t kMaxMaxQueuedBytes = uint64_t{1} << 30;
    // Connections that have not logged in yet: they have their own places,
    // apart from MaxClients, and a deadline.
    static constexpr const char* kLoginDeadlineKey = "LoginDeadline";
    static constexpr const char* kMaxSetUpClientsKey = "MaxSetUpClients";
    static constexpr const char* kMaxSetUpClientsPerAddressKey = "MaxSetUpClientsPerAddress";
    static constexpr uint32_t kDefaultLoginDeadlineMs = 10000;
    static constexpr uint32_t kMinLoginDeadlineMs = 100;
    static constexpr uint32_t kMaxLoginDeadlineMs = 600000;
    static constexpr uint32_t kDefaultMaxSetUpClients = 64;
    static constexpr uint32_t kDefaultMaxSetUpClientsPerAddress = 16;
    // Bytes of partial and queued messages of all peers together; reading
    // pauses beyond.
    static constexpr const char* kMaxHeldBytesKey = "MaxHeldBytes";
    static constexpr uint64_t kDefaultMaxHeldBytes = uint64_t{256} << 20;
    static constexpr uint64_t kMinMaxHeldBytes = uint64_t{16} << 20;
    static constexpr uint64_t kMaxMaxHeldBytes = uint64_t{16} << 30;
    // A wait after failed logins stays below the time a peer may stay silent,
    // so a server still stops in time while logins wait.
    static constexpr uint32_t kDefaultLoginFailureDelayMs = 500;
    static constexpr uint32_t kMaxLoginFailureDelayMs = 5000;
    // What one connection may have waiting to be sent: its queue is full
    // at MaxSendQueueBytes, and one full for SendStallTimeout (or one that
    // takes as many bytes again while full) is closed.
    static constexpr const char* kMaxSendQueueBytesKey = "MaxSendQueueBytes";
    static constexpr const char* kSendStallTimeoutKey = "SendStallTimeout";
    static constexpr uint64_t kDefaultMaxSendQueueBytes = uint64_t{4} << 20;
    static constexpr uint64_t kMinMaxSendQueueBytes = uint64_t{1} << 20;
    static constexpr uint64_t kMaxMaxSendQueueBytes = uint64_t{1} << 30;
    static constexpr uint32_t kDefaultSendStallTimeoutMs = 30000;
    static constexpr uint32_t kMinSendStallTimeoutMs = 1000;
    static constexpr uint32_t kMaxSendStallTimeoutMs = 600000;
    // Logged-in sessions one account, and all accounts from one address, may
    // hold at once; administrators are bound by the first only.
    static constexpr const char* kMaxSessionsPerAccountKey = "MaxSessionsPerAccount";
    static constexpr const char* kMaxSessionsPerAddressKey = "MaxSessionsPerAddress";
    static constexpr uint32_t kDefaultMaxSessionsPerAccount = 32;
    static constexpr uint32_t kDefaultMaxSessionsPerAddress = 128;
    // Writes arriving while a commit is made durable share the next one.
    static constexpr const char* kCommitGroupWritesKey = "CommitGroupWrites";
    static constexpr const char* kCommitGroupDelayKey = "CommitGroupDelay";
    static constexpr uint32_t kDefaultCommitGroupWrites = 64;
    static constexpr uint32_t kMaxCommitGroupWrites = 4096;
    static constexpr uint32_t kDefaultCommitGroupDelayMs = 2;
    static constexpr uint32_t kMaxCommitGroupDelayMs = 1000;
    // How often an idle server checks that its storage file and log are
    // still the ones it writes (each commit checks too).
    static constexpr const char* kStorageCheckIntervalKey = "StorageCheckInterval";
    static constexpr uint32_t kDefaultStorageCheckIntervalMs = 1000;
    static constexpr uint32_t kMinStorageCheckIntervalMs = 10;
    static constexpr uint32_t kMaxStorageCheckIntervalMs = 60000;
    // The work of each new password hash (Argon2id): passes over how many
    // KiB. Hashes made before keep the work they were made with.
    static constexpr const char* kPasswordHashPassesKey = "PasswordHashPasses";
    static constexpr const char* kPasswordHashMemoryKey = "PasswordHashMemory";
    static constexpr uint32_t kDefaultPasswordHashPasses = 2;
    static constexpr uint32_t kMaxPasswordHashPasses = 4;
    static constexpr uint32_t kDefaultPasswordHashMemoryKiB = 65536;
    static constexpr uint32_t kMinPasswordHashMemoryKiB = 8;
    static constexpr uint32_t kMaxPasswordHashMemoryKiB = 262144;
    // Participants one event or task may have. Every participant's calendar
    // gets a copy of the item with all of them, so what one write costs
    // grows with the square of this.
    static constexpr const char* kMaxParticipantsKey = "MaxParticipants";
    static constexpr uint32_t kDefaultMaxParticipants = 500;
    static constexpr uint32_t kMaxMaxParticipants = 10000;

    // The defaults: empty password, no anonymous peers, the loopback address.
    TwServerSettings() = default;

    // The password other servers give when they log in as the interoperability
    // account, and that account's password on a server that creates it.
    const binding::UString& GetInteroperabilityPassword() const { return interoperabilityPassword_; }
    // False (nothing changes) for a password longer than kMaxPasswordBytes in UTF-8.
    bool SetInteroperabilityPassword(const binding::UString& password);

    // Whether a data view offered to remote peers accepts the anonymous login.
    bool GetAllowAnonymousRemote() const { return allowAnonymousRemote_; }
    void SetAllowAnonymousRemote(bool allow) { allowAnonymousRemote_ = allow; }

    // A numeric IPv4 or IPv6 address, never a name (no resolver at start-up).
    const std::string& GetListenAddress() const { return listenAddress_; }
    // False (nothing changes) for anything but a numeric address.
    bool SetListenAddress(std::string_view address);

    // Whether the server may listen on an address other than a loopback one:
    // the wire carries logins and data in clear.
    bool GetAllowClearTextRemote() const { return allowClearTextRemote_; }
    void SetAllowClearTextRemote(bool allow) { allowClearTextRemote_ = allow; }
    // True for 127.0.0.0/8 and ::1 (the address is numeric).
    bool IsLoopbackListenAddress() const;

    // The key protected properties are scrambled with; empty: the built-in
    // default of the object streams. Data written under one key reads only
    // under the same key.
    const std::string& GetProtectionKey() const { return protectionKey_; }
    // False (nothing changes) for an empty key, one over kMaxProtectionKeyBytes
    // or one holding anything but printable ASCII.
    bool SetProtectionKey(std::string_view key);

    // The page of the outside web calendar that notification mails link to;
    // empty (the default): no link.
    const std::string& GetWebCalendarAddress() const { return webCalendarAddress_; }
    // False (nothing changes) for anything but empty or an http or https
    // address of plain URL characters (it stands in a quoted HTML attribute).
    bool SetWebCalendarAddress(std::string_view address);
    static bool IsWebCalendarAddress(std::string_view address);

    // Mail delivery over SMTP. The envelope sender (empty: each message's
    // From) is one plain address; the STARTTLS policy "never", "try" (the
    // default) or "require"; the login's user and password (a secret, at
    // most kMaxPasswordBytes). Each setter is false (nothing changes) for a
    // value outside that, or one holding a blank or control character.
    const std::string& GetSmtpEnvelopeSender() const { return smtpEnvelopeSender_; }
    bool SetSmtpEnvelopeSender(std::string_view address);
    const std::string& GetSmtpStartTls() const { return smtpStartTls_; }
    bool SetSmtpStartTls(std::string_view policy);
    const std::string& GetSmtpUser() const { return smtpUser_; }
    bool SetSmtpUser(std::string_view user);
    const std::string& GetSmtpPassword() const { return smtpPassword_; }
    bool SetSmtpPassword(std::string_view password);

    // The other servers this one may connect to, each as the exact text
    // "host:port" a calendar URL names (no name is ever resolved). Nothing
    // is sent to, nor asked of, a server that is not listed; only listed
    // servers get the interoperability password.
    const std::vector<std::string>& GetPeerServers() const { return peerServers_; }
    // The list from text: entries separated by commas or blanks, each a host
    // of letters, digits, "." and "-" and a port from 1 to 65535 (the port as
    // a URL prints it: no leading zeros). False (nothing changes) otherwise
    // or past kMaxPeerServers entries.
    bool SetPeerServers(std::string_view text);
    // True when host and port (decimal text) are listed exactly.
    bool IsPeerServer(std::string_view host, std::string_view port) const;

    // The host written in this server's calendar URLs: an address or name
    // peers list and reach (default 127.0.0.1).
    const std::string& GetHostName() const { return hostName_; }
    // False (nothing changes) unless letters, digits, "." and "-" only.
    bool SetHostName(std::string_view host);

    // The most logged-in clients served at once; one more login is refused.
    uint32_t GetMaxClients() const { return maxClients_; }
    // False (nothing changes) outside 1 to kMaxMaxClients.
    bool SetMaxClients(uint32_t count);
    // The most bytes of requests one connection keeps queued; its reading
    // pauses beyond.
    uint64_t GetMaxQueuedBytes() const { return maxQueuedBytes_; }
    // False (nothing changes) outside kMinMaxQueuedBytes to kMaxMaxQueuedBytes.
    bool SetMaxQueuedBytes(uint64_t bytes);
    // How long a connection may stay without a login after its handshake.
    uint32_t GetLoginDeadlineMs() const { return loginDeadlineMs_; }
    // False (nothing changes) outside kMinLoginDeadlineMs to kMaxLoginDeadlineMs.
    bool SetLoginDeadlineMs(uint32_t ms);
    // The most connections not yet logged in, in all and from one address;
    // a new one beyond closes the oldest of its address (or, past the first
    // limit, of the address that holds the most).
    uint32_t GetMaxSetUpClients() const { return maxSetUpClients_; }
    uint32_t GetMaxSetUpClientsPerAddress() const { return maxSetUpClientsPerAddress_; }
    // False (nothing changes) outside 1 to kMaxMaxClients.
    bool SetMaxSetUpClients(uint32_t count);
    bool SetMaxSetUpClientsPerAddress(uint32_t count);
    // The most bytes held for partial and queued messages of all peers.
    uint64_t GetMaxHeldBytes() const { return maxHeldBytes_; }
    // False (nothing changes) outside kMinMaxHeldBytes to kMaxMaxHeldBytes.
    bool SetMaxHeldBytes(uint64_t bytes);
    // How long a remote login waits after one failed attempt for the same
    // login from the same peer; the wait doubles with each further failure
    // up to kMaxLoginFailureDelayMs. 0 waits never. Nobody is locked out.
    uint32_t GetLoginFailureDelayMs() const { return loginFailureDelayMs_; }
    // False (nothing changes) past kMaxLoginFailureDelayMs.
    bool SetLoginFailureDelayMs(uint32_t ms);

    // The bytes at which a connection's send queue is full.
    uint64_t GetMaxSendQueueBytes() const { return maxSendQueueBytes_; }
    // False (nothing changes) outside kMinMaxSendQueueBytes to kMaxMaxSendQueueBytes.
    bool SetMaxSendQueueBytes(uint64_t bytes);
    // How long a connection's send queue may stay full before it is closed.
    uint32_t GetSendStallTimeoutMs() const { return sendStallTimeoutMs_; }
    // False (nothing changes) outside kMinSendStallTimeoutMs to kMaxSendStallTimeoutMs.
    bool SetSendStallTimeoutMs(uint32_t ms);
    // The most logged-in sessions of one account, and from one address.
    uint32_t GetMaxSessionsPerAccount() const { return maxSessionsPerAccount_; }
    uint32_t GetMaxSessionsPerAddress() const { return maxSessionsPerAddress_; }
    // False (nothing changes) outside 1 to kMaxMaxClients.
    bool SetMaxSessionsPerAccount(uint32_t count);
    bool SetMaxSessionsPerAddress(uint32_t count);

    // The most writes one commit group takes; later writers wait for the
    // next group.
    uint32_t GetCommitGroupWrites() const { return commitGroupWrites_; }
    // False (nothing changes) outside 1 to kMaxCommitGroupWrites.
    bool SetCommitGroupWrites(uint32_t writes);
    // How long a group, from its first write, waits for requests that wrote
    // into it and are still at work before it is committed (0: not at all).
    uint32_t GetCommitGroupDelayMs() const { return commitGroupDelayMs_; }
    // False (nothing changes) past kMaxCommitGroupDelayMs.
    bool SetCommitGroupDelayMs(uint32_t ms);
    uint32_t GetStorageCheckIntervalMs() const { return storageCheckIntervalMs_; }
    // False (nothing changes) outside kMinStorageCheckIntervalMs to kMaxStorageCheckIntervalMs.
    bool SetStorageCheckIntervalMs(uint32_t ms);

    // The passes and memory of each new password hash.
    uint32_t GetPasswordHashPasses() const { return passwordHashPasses_; }
    uint32_t GetPasswordHashMemoryKiB() const { return passwordHashMemoryKiB_; }
    // False (nothing changes) outside 1 to kMaxPasswordHashPasses.
    bool SetPasswordHashPasses(uint32_t passes);
    // False (nothing changes) outside kMinPasswordHashMemoryKiB to kMaxPasswordHashMemoryKiB.
    bool SetPasswordHashMemoryKiB(uint32_t kib);

    // The most participants a write may give an item; one with more is refused.
    uint32_t GetMaxParticipants() const { return maxParticipants_; }
    // False (nothing changes) outside 1 to kMaxMaxParticipants.
    bool SetMaxParticipants(uint32_t count);

    // Reads "key = value" lines over the current values. Blank lines and lines
    // starting with "#" or ";" are skipped; a value may stand in double
    // quotes to keep blanks at its ends. Unknown keys add a warning and are
    // ignored. A malformed line or a bad value gives false with a reason
    // naming the line and the key (never the value), and changes nothing.
    bool Parse(std::string_view text, std::vector<std::string>* warnings, std::string* error);

    // Parse on the content of the file at path. A missing file leaves the
    // settings as they are and is no error. A file that holds a password and
    // that others may read adds a warning.
    bool LoadFile(const std::string& path, std::vector<std::string>* warnings, std::string* error);

private:
    // Parse; passwordGiven (when given) tells whether the text set the password.
    bool ParseText(std::string_view text, std::vector<std::string>* warnings, std::string* error,
                   bool* passwordGiven);

    binding::UString interoperabilityPassword_;
    bool allowAnonymousRemote_ = false;
    std::string listenAddress_ = kDefaultListenAddress;
    bool allowClearTextRemote_ = false;
    std::string protectionKey_;
    std::string webCalendarAddress_;
    std::string smtpEnvelopeSender_;
    std::string smtpStartTls_ = "try";
    std::string smtpUser_;
    std::string smtpPassword_;
    std::vector<std::string> peerServers_;
    std::string hostName_ = kDefaultHostName;
    uint32_t maxClients_ = kDefaultMaxClients;
    uint64_t maxQueuedBytes_ = kDefaultMaxQueuedBytes;
    uint32_t loginDeadlineMs_ = kDefaultLoginDeadlineMs;
    uint32_t maxSetUpClients_ = kDefaultMaxSetUpClients;
    uint32_t maxSetUpClientsPerAddress_ = kDefaultMaxSetUpClientsPerAddress;
    uint64_t maxHeldBytes_ = kDefaultMaxHeldBytes;
    uint32_t loginFailureDelayMs_ = kDefaultLoginFailureDelayMs;
    uint64_t maxSendQueueBytes_ = kDefaultMaxSendQueueBytes;
    uint32_t sendStallTimeoutMs_ = kDefaultSendStallTimeoutMs;
    uint32_t maxSessionsPerAccount_ = kDefaultMaxSessionsPerAccount;
    uint32_t maxSessionsPerAddress_ = kDefaultMaxSessionsPerAddress;
    uint32_t commitGroupWrites_ = kDefaultCommitGroupWrites;
    uint32_t commitGroupDelayMs_ = kDefaultCommitGroupDelayMs;
    uint32_t storageCheckIntervalMs_ = kDefaultStorageCheckIntervalMs;
    uint32_t passwordHashPasses_ = kDefaultPasswordHashPasses;
    uint32_t passwordHashMemoryKiB_ = kDefaultPasswordHashMemoryKiB;
    uint32_t maxParticipants_ = kDefaultMaxParticipants;
};
