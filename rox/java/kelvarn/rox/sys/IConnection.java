// A byte stream to a remote-object peer. Bytes from the peer go to the
// receiver set on the connection; bytes to the peer go through write.
package kelvarn.rox.sys;

public interface IConnection {
    // Takes the bytes the peer sent, in order.
    interface IReceiver {
        void received(byte[] data, int offset, int length);
    }

    int getStatus();

    OUrl getLocalUrl();

    OUrl getRemoteUrl();

    // Bytes that arrived before a receiver was set are handed to it at once.
    void setReceiver(IReceiver receiver);

    // The length written, or -1 when the connection is gone.
    int write(byte[] data, int offset, int length);

    void close();
}
