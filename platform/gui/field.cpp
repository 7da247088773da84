/*
 * Runs the entry fields for numbers, dates and times, whose value is one integer: a date as
 * YYYYMMDD, a time as HHMMSShh. Typed text, a calendar pick and Field::Enter all go through
 * FieldWidget::Take, which parses, tests the range, stores, rewrites the text and then tells the
 * handler. SetValue and SetEmpty store without that test and notice. Qt's modified flag marks text
 * not yet taken, and ShowValue clears it. The Field methods look their widget up on each call and
 * fall back to a neutral answer when the handle is no field.
 */
#include "platform/gui/field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QRegularExpression>
#include <QStyle>

#include <limits>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/field_widget.h"
#include "platform/gui/settings.h"
#include "platform/gui/window_slot.h"
#include "platform/tools/date_time.h"

namespace gui {

namespace {

// The years a date field shows: four digits.
constexpr uint32_t kFirstDate = 10101;
constexpr uint32_t kLastDate = 99991231;
constexpr int64_t kLastTime = kLastFieldTime;
// Longer entries are no value of any field.
constexpr qsizetype kMaxEntry = 64;

// The runs of digits in text, at most four, each at most nine digits.
bool DigitRuns(const QString& text, std::vector<int64_t>& runs, std::vector<qsizetype>& lengths) {
    // The lengths are kept since a number loses its leading zeros: "0025" and "25" both read 25.
    // Nine digits fit the integer with room to spare; a longer run or a fifth one fails the whole
    // text.
    static const QRegularExpression kRun(QStringLiteral("[0-9]+"));
    auto it = kRun.globalMatch(text);
    while (it.hasNext()) {
        const QString run = it.next().captured();
        if (runs.size() == 4 || run.size() > 9) return false;
        runs.push_back(run.toLongLong());
        lengths.push_back(run.size());
    }
    return !runs.empty();
}

// The month a text names in the settings' language, long or short
// ("February", "Feb"); 0 when it has no word or not exactly one month's.
int64_t MonthNamed(const QString& text, const International& intl) {
    static const QRegularExpression kWord(QStringLiteral("[^\\W\\d_]+"), QRegularExpression::UseUnicodePropertiesOption);
    auto it = kWord.globalMatch(text);
    if (!it.hasNext()) return 0;
    const QString word = it.next().captured();
    // A second word fails the text, so a date with its weekday written out is not read.
    if (it.hasNext()) return 0;
    for (uint16_t month = 1; month <= 12; ++month) {
        for (const bool longForm : {true, false}) {
            const QString name = QString::fromStdString(intl.GetMonthName(month, longForm)).remove(QLatin1Char('.'));
            if (!name.isEmpty() && word.compare(name, Qt::CaseInsensitive) == 0) return month;
        }
    }
    return 0;
}

bool ParseDate(const QString& text, const International& intl, int64_t& result) {
    std::vector<int64_t> n;
    std::vector<qsizetype> len;
    if (!DigitRuns(text, n, len)) return false;
    int64_t year = 0, month = 0, day = 0;
    if (n.size() == 2 && (month = MonthNamed(text, intl)) != 0) {
        // As the long date reads: the day and the year around the month's name.
        const bool yearFirst = intl.order == DateOrder::kYearMonthDay;
        year = n[yearFirst ? 0 : 1];
        day = n[yearFirst ? 1 : 0];
        // One or two digits mean a year in the 2000s: "25" is 2025, while "0025" stays the year
        // 25.
        if (year < 100 && len[yearFirst ? 0 : 1] <= 2) year += 2000;
    } else if (n.size() == 1 && len[0] == 8) {
        // 20250305 splits into 2025, 3 and 5, whatever the settings' order.
        year = n[0] / 10000;
        month = n[0] / 100 % 100;
        day = n[0] % 100;
    } else if (n.size() == 3) {
        switch (intl.order) {
            case DateOrder::kDayMonthYear: day = n[0], month = n[1], year = n[2]; break;
            case DateOrder::kMonthDayYear: month = n[0], day = n[1], year = n[2]; break;
            case DateOrder::kYearMonthDay: year = n[0], month = n[1], day = n[2]; break;
        }
        if (year < 100 && len[intl.order == DateOrder::kYearMonthDay ? 0 : 2] <= 2) year += 2000;
    } else {
        return false;
    }
    // Tested before the casts to 16 bits, which would turn a month of 65539 into 3.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const tools::Date date(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
    if (!date.IsValid()) return false;
    result = date.GetDate();
    return true;
}

bool ParseTime(const QString& text, const International& intl, int64_t& result) {
    std::vector<int64_t> n;
    std::vector<qsizetype> len;
    if (!DigitRuns(text, n, len)) return false;
    int64_t h = 0, m = 0, s = 0, hs = 0;
    // One run of up to two digits is an hour alone, as "9" for 9:00.
    if (n.size() == 1 && len[0] > 2) {
        // Run together: HHMM, HHMMSS or HHMMSShh.
        if (len[0] != 4 && len[0] != 6 && len[0] != 8) return false;
        int64_t v = n[0];
        // Pads to eight digits: "0930" is 930, times 100 twice 9300000, hence hour 9 and minute
        // 30.
        for (qsizetype i = len[0]; i < 8; i += 2) v *= 100;
        h = v / 1000000, m = v / 10000 % 100, s = v / 100 % 100, hs = v % 100;
    } else {
        h = n[0];
        if (n.size() > 1) m = n[1];
        if (n.size() > 2) s = n[2];
        if (n.size() > 3) hs = n[3];
    }
    const QString lower = text.toLower();
    const auto has = [&](const std::string& mark) {
        // An empty mark would be found in any text, so it counts as absent.
        return !mark.empty() && lower.contains(QString::fromStdString(mark).toLower());
    };
    // "1:30 pm" becomes 13:30, 12 pm stays 12 and 12 am becomes 0; an hour of 13 or more is left
    // alone despite a pm mark.
    if (has(intl.pmText) && h >= 1 && h < 12) h += 12;
    else if (has(intl.amText) && h == 12) h = 0;
    // 24:00 parses; the field's maximum decides whether it is taken.
    if (h == 24 && m == 0 && s == 0 && hs == 0) {
        result = kEndOfDayTime;
        return true;
    }
    if (h > 23 || m > 59 || s > 59 || hs > 99) return false;
    result = h * 1000000 + m * 10000 + s * 100 + hs;
    return true;
}

// Midnight as the clock writes it with 24 for its hour; a 12-hour clock's
// text stays as it is.
QString EndOfDayText(const QString& midnight) {
    // "00:00" becomes "24:00", and "0:00" does too by the next test; "12:00 AM" begins with no
    // zero and is returned unchanged.
    if (midnight.startsWith(QStringLiteral("00"))) return QStringLiteral("24") + midnight.mid(2);
    if (midnight.startsWith(QLatin1Char('0')) && !(midnight.size() > 1 && midnight[1].isDigit())) {
        return QStringLiteral("24") + midnight.mid(1);
    }
    return midnight;
}

// The cast rests on these kinds being made as FieldWidget; a new field kind needs its case here,
// or the Field methods treat it as no field.
FieldWidget* FieldOf(const Window& window) {
    switch (window.GetKind()) {
        case WindowKind::kNumericField:
        case WindowKind::kDateField:
        case WindowKind::kTimeField: return static_cast<FieldWidget*>(WidgetOf(window));
        default: return nullptr;
    }
}

}  // namespace

FieldWidget::FieldWidget(WindowKind k, QWidget* parent)
    : QLineEdit(parent), kind(k), international(Settings::GetInternational()) {
    setMaxLength(static_cast<int>(kMaxEntry));
    switch (kind) {
        case WindowKind::kDateField: minimum = kFirstDate, maximum = kLastDate; break;
        case WindowKind::kTimeField: minimum = 0, maximum = kLastTime; break;
        default:
            minimum = std::numeric_limits<int32_t>::min();
            maximum = std::numeric_limits<int32_t>::max();
            break;
    }
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Return and the loss of focus both end an edit; the flag keeps text already taken from
        // being taken and reported again.
        if (isModified()) (void)Take(text());
    });
    if (kind == WindowKind::kDateField) {
        calendar = new QCalendarWidget(this);
        calendar->setWindowFlags(Qt::Popup);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // Qt counts Monday as 1 and Sunday as 7, so a firstWeekday of 0 gives Monday and 6 Sunday.
        calendar->setFirstDayOfWeek(static_cast<Qt::DayOfWeek>(international.firstWeekday % 7 + 1));
        calendar->hide();
        QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        connect(drop, &QAction::triggered, this, [this] {
            OpenCalendar();
        });
        connect(calendar, &QCalendarWidget::clicked, this, [this](QDate picked) {
            calendar->hide();
            // Eight digits read the same under any date order. Take runs the modify handler first;
            // picked is told only when the date was accepted, and this-> is needed because the
            // parameter hides the member.
            if (Take(QString::number(picked.year() * 10000 + picked.month() * 100 + picked.day())) && this->picked) {
                this->picked();
            }
        });
    }
}

bool FieldWidget::Parse(const QString& text, int64_t& result) const {
    switch (kind) {
        case WindowKind::kDateField: return ParseDate(text, international, result);
        case WindowKind::kTimeField: return ParseTime(text, international, result);
        default: {
            bool ok = false;
            result = text.toLongLong(&ok);
            return ok;
        }
    }
}

// A refused entry changes neither value nor empty, and ShowValue puts the former value back in
// place of the typed text. An empty entry is taken only with option on and leaves value as it was.
// The length is tested again since Enter's text does not pass the widget's typing limit.
bool FieldWidget::Take(const QString& text) {
    const QString entry = text.trimmed();
    int64_t parsed = 0;
    bool taken = false;
    if (entry.isEmpty()) {
        taken = option;
        if (taken) empty = true;
    } else if (entry.size() <= kMaxEntry && Parse(entry, parsed) && parsed >= minimum && parsed <= maximum) {
        value = parsed;
        empty = false;
        taken = true;
    }
    edited |= taken;
    // Comes before the notice, so that the handler meets a field whose text and state agree.
    ShowValue();
    if (!taken) Application::Beep();
    // The notice may change the field again (a refused date is emptied).
    if (taken && modified) modified();
    return taken;
}

void FieldWidget::TakePending() {
    if (isModified()) (void)Take(text());
}

void FieldWidget::OpenCalendar() {
    if (calendar == nullptr) return;
    const int64_t shown = empty ? reference : value;
    if (shown != 0) {
        const tools::Date d(static_cast<uint32_t>(shown));
        if (empty) {
            // Only turns to the reference's month; the selection is left alone.
            calendar->setCurrentPage(static_cast<int>(d.GetYear()), d.GetMonth());
        } else {
            calendar->setSelectedDate(QDate(static_cast<int>(d.GetYear()), d.GetMonth(), d.GetDay()));
        }
    }
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

void FieldWidget::ShowValue() {
    QString shown;
    if (!empty) {
        switch (kind) {
            case WindowKind::kDateField:
                shown = QString::fromStdString(international.FormatDate(tools::Date(static_cast<uint32_t>(value)), optionB));
                break;
            case WindowKind::kTimeField:
                shown = QString::fromStdString(international.FormatTime(tools::Time(static_cast<int32_t>(value)), true));
                // The clock writes 24:00 as 0:00; the end of the day keeps its hour.
                if (value == kEndOfDayTime) shown = EndOfDayText(shown);
                break;
            default: shown = QString::number(value); break;
        }
    }
    setText(shown);
    setModified(false);
}

// The caller answers for the range: v is not held against minimum and maximum. Clearing edited
// makes the flag mean an entry taken since the last set.
void FieldWidget::SetValue(int64_t v) {
    value = v;
    empty = false;
    edited = false;
    ShowValue();
}

void FieldWidget::SetEmpty() {
    empty = true;
    edited = false;
    ShowValue();
}

QWidget* MakeFieldWidget(WindowKind kind, QWidget* parent) {
    return new FieldWidget(kind, parent);
}

Field Field::From(const Window& window) {
    return FieldOf(window) != nullptr ? Field(window) : Field();
}

bool Field::IsEmpty() const {
    const FieldWidget* f = FieldOf(*this);
    return f == nullptr || f->empty;
}

void Field::SetEmpty() {
    if (FieldWidget* f = FieldOf(*this)) f->SetEmpty();
}

void Field::SetOption(bool on) {
    if (FieldWidget* f = FieldOf(*this)) f->option = on;
}

bool Field::IsEdited() const {
    const FieldWidget* f = FieldOf(*this);
    return f != nullptr && f->edited;
}

bool Field::GetOption() const {
    const FieldWidget* f = FieldOf(*this);
    return f != nullptr && f->option;
}

void Field::SetModifyHandler(std::function<void()> handler) {
    if (FieldWidget* f = FieldOf(*this)) f->modified = std::move(handler);
}

bool Field::Enter(std::string_view text) {
    FieldWidget* f = FieldOf(*this);
    // Refused here without a beep; past this line the text is handled as if typed, beep and notice
    // included.
    if (f == nullptr || !f->isEnabled() || f->isReadOnly()) return false;
    return f->Take(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace gui
