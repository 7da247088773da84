// A connection to the native runtime in this process. The native side
// writes to m_outputStream; bytes for the native side go through the
// natives of ONativeImpl, whose nativeImpl is the native stream's handle
// (0: none).
package kelvarn.rox.sys.connection;

import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import kelvarn.rox.sys.IConnection;
import kelvarn.rox.sys.OUrl;

public class ONativeConnection implements IConnection {
    public static final int DISCONNECTED = 0;
    public static final int CONNECTED = 1;

    // The native half; its methods are implemented by the runtime.
    public static class ONativeImpl {
        long nativeImpl;

        native boolean openImpl(String name, OutputStream output);

        native int writeImpl(byte[] data, int offset, int length);

        native void closeImpl();
    }

    // Bytes from the native side, handed to the receiver.
    public class ONativeOutputStream extends OutputStream {
        @Override
        public void write(int value) {
            write(new byte[] {(byte) value}, 0, 1);
        }

        @Override
        public void write(byte[] data) {
            write(data, 0, data.length);
        }

        @Override
        public void write(byte[] data, int offset, int length) {
            deliver(data, offset, length);
        }
    }

    protected int m_status = DISCONNECTED;
    protected OUrl m_localUrl;
    protected OUrl m_remoteUrl;
    protected ONativeImpl m_impl = new ONativeImpl();
    protected ONativeOutputStream m_outputStream = new ONativeOutputStream();

    private final String m_name;
    private IReceiver m_receiver;
    private final ByteArrayOutputStream m_early = new ByteArrayOutputStream();

    public ONativeConnection(String name) {
        m_name = name;
    }

    public String getName() {
        return m_name;
    }

    // Opens a connection to the native server module of that name.
    public boolean open(String module) {
        if (!m_impl.openImpl(module, m_outputStream)) return false;
        m_localUrl = new OUrl("native://" + module);
        m_remoteUrl = m_localUrl;
        m_status = CONNECTED;
        return true;
    }

    @Override
    public int getStatus() {
        return m_status;
    }

    @Override
    public OUrl getLocalUrl() {
        return m_localUrl;
    }

    @Override
    public OUrl getRemoteUrl() {
        return m_remoteUrl;
    }

    @Override
    public void setReceiver(IReceiver receiver) {
        byte[] early;
        synchronized (this) {
            m_receiver = receiver;
            early = m_early.toByteArray();
            m_early.reset();
        }
        if (receiver != null && early.length > 0) receiver.received(early, 0, early.length);
    }

    @Override
    public int write(byte[] data, int offset, int length) {
        return m_impl.writeImpl(data, offset, length);
    }

    @Override
    public void close() {
        m_impl.closeImpl();
        m_status = DISCONNECTED;
    }

    private void deliver(byte[] data, int offset, int length) {
        IReceiver receiver;
        synchronized (this) {
            receiver = m_receiver;
            if (receiver == null) {
                m_early.write(data, offset, length);
                return;
            }
        }
        receiver.received(data, offset, length);
    }
}
