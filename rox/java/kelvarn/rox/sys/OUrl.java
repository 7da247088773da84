// A connection's URL as text ("java://" + component class, "native://" + module).
package kelvarn.rox.sys;

public class OUrl {
    private final String m_text;

    public OUrl(String text) {
        m_text = text == null ? "" : text;
    }

    @Override
    public String toString() {
        return m_text;
    }
}
