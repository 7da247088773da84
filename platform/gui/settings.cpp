/*
 * Translates between the look and locale Qt holds and plain values with packed colours. One table
 * ties style fields to palette entries and serves both directions: GetStyle reads the palette
 * through it, and ApplyFixed writes the fixed colours through it, so that an ordinary GetStyle
 * then gives those colours back. The formatting locale is kept in Qt's process-wide default, which
 * SetFormattingLocale and ApplyFixed set and GetInternational reads.
 */
#include "platform/gui/settings.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTimeZone>

namespace gui {

namespace {

// Packs as 0xRRGGBB: red 0x30, green 0x60 and blue 0xC0 give 0x3060C0. Alpha is dropped.
Color FromQColor(const QColor& c) {
    return static_cast<Color>(c.red()) << 16 | static_cast<Color>(c.green()) << 8 | static_cast<Color>(c.blue());
}

QColor ToQColor(Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

// Which palette entry each role reads.
struct RoleMap {
    // A pointer to member, so one loop can read or write whichever field the row names.
    Color StyleSettings::*member;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// A colour field without a row here stays 0 in GetStyle and is left out of the palette by
// ApplyFixed. Only the selection pair has rows for the Inactive group.
constexpr RoleMap kRoles[] = {
    {&StyleSettings::face, QPalette::Active, QPalette::Button},
    {&StyleSettings::faceText, QPalette::Active, QPalette::ButtonText},
    {&StyleSettings::light, QPalette::Active, QPalette::Light},
    {&StyleSettings::shadow, QPalette::Active, QPalette::Dark},
    {&StyleSettings::dark, QPalette::Active, QPalette::Shadow},
    {&StyleSettings::band, QPalette::Active, QPalette::Window},
    {&StyleSettings::bandText, QPalette::Active, QPalette::WindowText},
    {&StyleSettings::field, QPalette::Active, QPalette::Base},
    {&StyleSettings::fieldText, QPalette::Active, QPalette::Text},
    {&StyleSettings::highlight, QPalette::Active, QPalette::Highlight},
    {&StyleSettings::highlightText, QPalette::Active, QPalette::HighlightedText},
    {&StyleSettings::inactiveSelection, QPalette::Inactive, QPalette::Highlight},
    {&StyleSettings::inactiveSelectionText, QPalette::Inactive, QPalette::HighlightedText},
};

// The locale the test hooks fix: weeks from Monday, the 24-hour clock.
const char kFixedLocale[] = "en_GB";

}  // namespace

StyleSettings Settings::GetStyle() {
    // The palette, style and hints below belong to the running application, so without one the
    // constants answer.
    if (qApp == nullptr) return FixedStyle();
    StyleSettings s;
    const QPalette palette = QApplication::palette();
    for (const RoleMap& r : kRoles) s.*r.member = FromQColor(palette.color(r.group, r.role));
    s.scrollBarSize = GetScrollBarSize();
    s.doubleClickTime = static_cast<uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    s.doubleClickDistance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    return s;
}

int32_t Settings::GetScrollBarSize() {
    if (qApp == nullptr) return FixedStyle().scrollBarSize;
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

International Settings::GetInternational() {
    // A default-constructed QLocale is a copy of the default locale, so this follows the last
    // setDefault.
    return International::OfLocale(QLocale().name().toStdString());
}

void Settings::SetFormattingLocale(std::string_view locale) {
    // The length is passed along because a string_view need not end in a null byte.
    QLocale::setDefault(QLocale(QString::fromUtf8(locale.data(), static_cast<qsizetype>(locale.size()))));
}

StyleSettings Settings::FixedStyle() {
    StyleSettings s;
    s.face = 0xE0E0E0;
    s.faceText = 0x000000;
    s.light = 0xFFFFFF;
    s.shadow = 0x808080;
    s.dark = 0x404040;
    s.band = 0xF0F0F0;
    s.bandText = 0x000000;
    s.field = 0xFFFFFF;
    s.fieldText = 0x000000;
    s.highlight = 0x3060C0;
    s.highlightText = 0xFFFFFF;
    s.inactiveSelection = 0xC0C0C0;
    s.inactiveSelectionText = 0x000000;
    s.scrollBarSize = 14;  // Fusion's at 96 DPI
    s.doubleClickTime = 400;
    s.doubleClickDistance = 5;
    return s;
}

void Settings::ApplyFixed() {
    QLocale::setDefault(QLocale(QString::fromLatin1(kFixedLocale)));
    // The style comes before the palette: standardPalette below is asked of the style now set, and
    // supplies the entries kRoles does not name.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const StyleSettings s = FixedStyle();
    QPalette palette = QApplication::style()->standardPalette();
    for (const RoleMap& r : kRoles) palette.setColor(r.group, r.role, ToQColor(s.*r.member));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        for (const RoleMap& r : kRoles) {
            // Copies the Active colours to the Inactive group, so an unfocused window keeps its
            // look. The highlight roles are left out, or the unfocused selection just set to
            // 0xC0C0C0 would turn into the focused 0x3060C0.
            if (r.group == QPalette::Active && r.role != QPalette::Highlight && r.role != QPalette::HighlightedText) {
                palette.setColor(g, r.role, ToQColor(s.*r.member));
            }
        }
    }
    QApplication::setPalette(palette);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(static_cast<int>(s.doubleClickTime));
}

std::string Settings::GetSystemTimeZoneId() {
    return QTimeZone::systemTimeZoneId().toStdString();
}

}  // namespace gui
