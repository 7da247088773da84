// The test peer answering the handshake with protocol version 3, which the
// runtime does not speak.
package kelvarn.test;

public class JavaTestPeerVersion3 extends JavaTestPeer {
    @Override
    protected int protocolVersion() {
        return 3;
    }
}
