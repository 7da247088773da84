// The Java side of a remote-object party. A component is initialized with
// an environment and names a handler; every connection later made for that
// environment is handed to the handler.
package kelvarn.rox;

import kelvarn.rox.sys.IConnection;

public class OEnvironment {
    // Told of each connection made for the environment.
    public interface IConnectionHandler {
        void connected(IConnection connection);
    }

    private final int m_options;
    private final OEnvironment m_parent;
    private final IConnection m_connection;
    private IConnectionHandler m_handler;

    public OEnvironment(int options) {
        m_options = options;
        m_parent = null;
        m_connection = null;
    }

    // The environment of one connection of parent.
    public OEnvironment(OEnvironment parent, IConnection connection) {
        m_options = parent.m_options;
        m_parent = parent;
        m_connection = connection;
        parent.connectionMade(connection);
    }

    public int getOptions() {
        return m_options;
    }

    public OEnvironment getParent() {
        return m_parent;
    }

    public IConnection getConnection() {
        return m_connection;
    }

    public synchronized void setConnectionHandler(IConnectionHandler handler) {
        m_handler = handler;
    }

    private void connectionMade(IConnection connection) {
        IConnectionHandler handler;
        synchronized (this) {
            handler = m_handler;
        }
        if (handler != null) handler.connected(connection);
    }
}
