// A remote-object peer written in Java for the bridge's tests, speaking the
// runtime's wire protocol itself. As the component "java://kelvarn.test.JavaTestPeer"
// it answers the handshake, system request 1 (any service name gives its one
// object), system request 2 (its peer number) and calls to its object, whose
// method 4 returns its long argument plus one. As a client it opens a native
// module through ONativeConnection, answers the module side's system request 2
// and asks it for a service.
package kelvarn.test;

import java.io.ByteArrayOutputStream;
import java.util.HashMap;
import java.util.Map;
import kelvarn.rox.OEnvironment;
import kelvarn.rox.sys.IConnection;
import kelvarn.rox.sys.connection.ONativeConnection;

public class JavaTestPeer implements IConnection.IReceiver {
    static final int MAGIC = 0x0524F580;
    static final int REPLY = 0x40000000;
    static final int ONE_WAY = 0x80000000;
    static final int OBJECT_ID = 7;
    static final int PEER_NUMBER = 5;
    static final int ADD_ONE = 4;
    static final long REPLY_WAIT_MS = 20000;
    // The base interface's key, as the runtime writes a Rik.
    static final int[] XINTERFACE_KEY = {0xE227A391, 0x33D6, 0x11D1, 0xAABE00A0, 0x249D5590};

    private final boolean m_answersHandshake;
    private IConnection m_connection;
    private final ByteArrayOutputStream m_pending = new ByteArrayOutputStream();
    private boolean m_handshakeDone;
    private final Map<Integer, Reader> m_replies = new HashMap<>();
    private int m_nextRequestId = 1;

    public JavaTestPeer() {
        this(true);
    }

    JavaTestPeer(boolean answersHandshake) {
        m_answersHandshake = answersHandshake;
        m_handshakeDone = !answersHandshake;
    }

    public boolean initializeComponent(OEnvironment environment) {
        environment.setConnectionHandler(connection -> {
            synchronized (this) {
                m_connection = connection;
            }
            connection.setReceiver(this);
        });
        return true;
    }

    // Opens module; "refused" when the open fails, else whether the module
    // side finds service ("found" or "not found").
    public static String openAndFind(String module, String service) {
        JavaTestPeer peer = new JavaTestPeer(false);
        ONativeConnection connection = new ONativeConnection("test");
        peer.m_connection = connection;
        connection.setReceiver(peer);
        if (!connection.open(module)) return "refused";
        try {
            Reader reply = peer.call(-1, 1, service);
            if (reply == null) return "no reply";
            reply.typeHeader();
            reply.contextId();
            return reply.bool() ? "found" : "not found";
        } finally {
            connection.close();
        }
    }

    // A connection opened to module (null when refused), for the caller to close.
    public static ONativeConnection open(String module) {
        JavaTestPeer peer = new JavaTestPeer(false);
        ONativeConnection connection = new ONativeConnection("test");
        peer.m_connection = connection;
        connection.setReceiver(peer);
        return connection.open(module) ? connection : null;
    }

    @Override
    public synchronized void received(byte[] data, int offset, int length) {
        // Taken out first: answering may bring bytes back into this call.
        m_pending.write(data, offset, length);
        byte[] bytes = m_pending.toByteArray();
        m_pending.reset();
        int used = 0;
        if (!m_handshakeDone) {
            if (bytes.length < 12) {
                m_pending.write(bytes, 0, bytes.length);
                return;
            }
            answerHandshake(bytes);
            used = 12;
        }
        while (bytes.length - used >= 12) {
            Reader header = new Reader(bytes, used);
            int total = header.uint();
            int headerLength = header.uint();
            int kind = header.oneByte();
            if ((kind & 4) != 0 || total < headerLength || headerLength < 12) {
                used = bytes.length;
                break;
            }
            if (bytes.length - used < total) break;
            handleMessage(new Reader(bytes, used + headerLength, used + total));
            used += total;
        }
        byte[] later = m_pending.toByteArray();
        m_pending.reset();
        m_pending.write(bytes, used, bytes.length - used);
        m_pending.write(later, 0, later.length);
    }

    private void answerHandshake(byte[] bytes) {
        Reader hello = new Reader(bytes, 0);
        int magic = hello.uint();
        int first = hello.byteValue();
        hello.byteValue();
        int value = hello.ushort();
        m_handshakeDone = true;
        if (magic != MAGIC) return;
        Writer answer = new Writer();
        answer.uint(magic).byteValue(first).byteValue(protocolVersion()).ushort(value);
        m_connection.write(answer.bytes(), 0, answer.size());
    }

    // The protocol version the handshake answers with.
    protected int protocolVersion() {
        return 2;
    }

    private void handleMessage(Reader in) {
        int requestId = in.uint();
        int origin = in.uint();
        int thread = in.uint();
        int[] context = in.contextId();
        int method = in.ushort();
        int flags = in.uint();
        boolean failed = in.bool();
        if ((flags & REPLY) != 0) {
            m_replies.put(requestId, failed ? null : in);
            notifyAll();
            return;
        }
        if ((flags & ONE_WAY) != 0) return;
        Writer out = new Writer();
        out.uint(requestId).uint(origin).uint(thread).contextId(context[0], context[1]).ushort(method);
        out.uint(flags | REPLY).bool(false);
        if (context[0] == -1 && method == 1) {
            in.string();
            out.typeHeader(20).contextId(OBJECT_ID, 1).bool(true);
        } else if (context[0] == -1 && method == 2) {
            out.uint(PEER_NUMBER);
        } else if (context[0] == OBJECT_ID && method == ADD_ONE) {
            out.longValue(in.longValue() + 1);
        } else {
            return;
        }
        send(out);
    }

    private void send(Writer payload) {
        Writer message = new Writer();
        message.uint(12 + payload.size()).uint(12).oneByte(0);
        message.append(payload);
        m_connection.write(message.bytes(), 0, message.size());
    }

    // Sends a request for a service by name to context id and waits for its reply.
    private Reader call(int contextId, int method, String service) {
        int requestId;
        synchronized (this) {
            requestId = m_nextRequestId++;
        }
        Writer out = new Writer();
        out.uint(requestId).uint(1).uint(1).contextId(contextId, 0).ushort(method).uint(0).bool(false);
        out.string(service).typeHeader(17);
        out.uint(XINTERFACE_KEY[0]).ushort(XINTERFACE_KEY[1]).ushort(XINTERFACE_KEY[2]);
        out.uint(XINTERFACE_KEY[3]).uint(XINTERFACE_KEY[4]);
        send(out);
        long end = System.currentTimeMillis() + REPLY_WAIT_MS;
        synchronized (this) {
            while (!m_replies.containsKey(requestId)) {
                long left = end - System.currentTimeMillis();
                if (left <= 0) return null;
                try {
                    wait(left);
                } catch (InterruptedException e) {
                    return null;
                }
            }
            return m_replies.remove(requestId);
        }
    }

    // Tagged big-endian values, as the runtime writes them.
    static final class Writer {
        private final ByteArrayOutputStream m_out = new ByteArrayOutputStream();

        private Writer raw(int value, int bytes) {
            for (int i = bytes - 1; i >= 0; --i) m_out.write(value >>> (8 * i));
            return this;
        }

        Writer uint(int value) {
            return raw(10, 1).raw(value, 4);
        }

        Writer longValue(int value) {
            return raw(9, 1).raw(value, 4);
        }

        Writer ushort(int value) {
            return raw(8, 1).raw(value, 2);
        }

        Writer byteValue(int value) {
            return raw(3, 1).raw(value, 1);
        }

        Writer oneByte(int value) {
            return raw(2, 1).raw(value, 1);
        }

        Writer bool(boolean value) {
            return raw(15, 1).raw(value ? 1 : 0, 1);
        }

        Writer typeHeader(int value) {
            return raw(16, 1).raw(value, 2);
        }

        Writer contextId(int id, int data) {
            return raw(21, 1).uint(id).byteValue(1).uint(data);
        }

        Writer string(String text) {
            raw(18, 1).raw(text.length(), 2);
            for (char c : text.toCharArray()) raw(c & 0xFF, 2);
            return this;
        }

        Writer append(Writer other) {
            byte[] bytes = other.bytes();
            m_out.write(bytes, 0, bytes.length);
            return this;
        }

        byte[] bytes() {
            return m_out.toByteArray();
        }

        int size() {
            return m_out.size();
        }
    }

    // Reads tagged values; a wrong tag or a short message throws.
    static final class Reader {
        private final byte[] m_bytes;
        private int m_at;
        private final int m_end;

        Reader(byte[] bytes, int at) {
            this(bytes, at, bytes.length);
        }

        Reader(byte[] bytes, int at, int end) {
            m_bytes = bytes;
            m_at = at;
            m_end = end;
        }

        private int raw(int bytes) {
            if (m_end - m_at < bytes) throw new IllegalStateException("message too short");
            int value = 0;
            for (int i = 0; i < bytes; ++i) value = (value << 8) | (m_bytes[m_at++] & 0xFF);
            return value;
        }

        private void tag(int expected) {
            int found = raw(1);
            if (found != expected) throw new IllegalStateException("tag " + found + " where " + expected + " belongs");
        }

        int uint() {
            tag(10);
            return raw(4);
        }

        int longValue() {
            tag(9);
            return raw(4);
        }

        int ushort() {
            tag(8);
            return raw(2);
        }

        int byteValue() {
            tag(3);
            return raw(1);
        }

        int oneByte() {
            tag(2);
            return raw(1);
        }

        boolean bool() {
            tag(15);
            return raw(1) != 0;
        }

        int typeHeader() {
            tag(16);
            return raw(2);
        }

        // {id, data word}; ids of more than one word keep their first.
        int[] contextId() {
            tag(21);
            int id = uint();
            int count = byteValue();
            if (count == 1) return new int[] {id, uint()};
            typeHeader();
            uint();
            int first = 0;
            for (int i = 0; i < count; ++i) {
                int word = raw(4);
                if (i == 0) first = word;
            }
            return new int[] {id, first};
        }

        String string() {
            tag(18);
            int length = raw(2);
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < length; ++i) text.append((char) (raw(2) & 0xFF));
            return text.toString();
        }
    }
}
