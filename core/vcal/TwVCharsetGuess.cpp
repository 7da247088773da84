// The guess reads each candidate's decoding of the texts and counts the
// characters that ordinary text of its language is made of: the thousand
// or so Han characters most used in Chinese and Japanese names, places and
// firms, the few hundred Hangul syllables most used in Korean, and kana in
// Japanese. A misread text is made of characters drawn from all over a set,
// which such a list rarely holds; a rightly read one is mostly in it.
#include "core/vcal/TwVCharsetGuess.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/tools/code_point.h"
#include "platform/tools/text.h"

namespace {

// Han characters most used in Chinese (both forms) and Japanese text,
// surnames, given names, places and the words of firms and addresses.
constexpr std::string_view kCommonHan =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着"
    "去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主"
    "行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二"
    "理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走"
    "电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市"
    "眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提"
    "感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它"
    "许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青"
    "管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步"
    "完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持"
    "取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯"
    "专石若兵弟谁校读志飞观争究包组造落视济喜离虽坐集编宝谈府拉黑且随格尽剑讲布杀微怕"
    "母调局根曾准团段终乐切级克精哪官示冷域限股份银医酒店餐厅省县镇村街号楼室层座栋园"
    "巷弄厦贸易投控络软讯备咨询顾律津庆州圳杭汉苏港澳湾刘陈杨赵吴徐孙朱胡郭罗郑梁谢宋"
    "唐韩冯邓曹彭萧田董袁潘蒋蔡余杜叶魏吕丁沈姚卢姜崔钟谭陆汪范廖贾夏韦付邹孟熊秦邱尹"
    "薛闫雷侯龙陶黎贺郝龚邵严覃戴莫孔汤伟芳娜敏静丽磊洋勇艳杰娟涛超秀霞刚桂玉兰萍梅丹"
    "玲鹏辉斌宇浩凯健俊帆帅旭宁亮欣怡婷雪慧晶琳這來個們為說時對後麼沒於還發當無開見經"
    "頭動兩長樣現將與實點種聲話兒問機給幾業間電門東氣聽關內軍產萬體別處總場師書員華報"
    "馬張難數車應親務記邊風戰許覺題統請愛讓認論義術結連遠資隊帶條變聯權該領傳紅決達辦"
    "運強區轉眾輕語滿寫識極黃臉錢黨設歷專議際則單據導網飛觀爭組視濟離雖編寶談隨盡劍講"
    "殺調準團終樂級標歡顧臺灣銀號樓縣鎮鄉企國貿訊腦醫診學協會飯廳雄桃園竹隆嘉彰屏宜蘭"
    "蓮澎湖陳楊趙吳劉鄭謝蕭韓馮鄧葉蘇呂蔣盧鍾譚陸範賈鄒閆龔嚴羅偉傑宏淑惠芬珍麗君佩阪"
    "古屋横浜戸福岡札幌株営課係番県町館階佐藤鈴木橋渡辺伊吉々松井斎森池阿川崎島谷坂野"
    "郎恵弘幸博誠久";
// Hangul syllables most used in Korean text, surnames and addresses.
constexpr std::string_view kCommonHangul =
    "이다는에의하고을가지로기서사한대리자어일도그나수정시적인구있것주국보들해아원부전"
    "상우게라성요마제면여였까니스동만거소비없내신진경와과화문실개연방무습조세미간분관"
    "오민안물발공되러회말중유생위학했치통계용명영선체행결날때두터반식역후작입저본더업"
    "산히모금차김박최강윤장임송류홍황권은를으음며할합데또및등년월점표현교육운당득람랑"
    "래려력련령례록료루르름린림립맞매맥머먹멀메몇목몸못묘뭐바받밤배백번법변별병복봉북"
    "불빛삼새색석설섬센셨속손순술쉬심십써씨악알암앞애야약양언얼엄엔열염예옥온올완왕외"
    "욕울웃율응익잇잘잠재절접족존종좋죽준줄즈증직질집짓착찬참창찾채책처천철청초총추축"
    "출충취측층친칠침카커컴코크큰키타탄탈태택테토투트특틀파판팔패퍼편평폐포폭품풍프피"
    "필항핵향허험혁혈협형혜호혹혼확환활획효훈휘휴흥희힘광군읍길빌딩남노곽함맹탁숙규";

struct Candidate {
    std::string_view set;    // as the CHARSET names it
    std::string_view shown;  // as the report names it
    bool kana;               // kana are text of its language
};
constexpr Candidate kCandidates[] = {
    {"SHIFT_JIS", "Shift_JIS", true},
    {"GB18030", "GB18030", false},
    {"BIG5", "Big5", false},
    {"EUC-KR", "EUC-KR", false},
};
constexpr std::string_view kMacRoman = "MACINTOSH";
constexpr std::string_view kWindows1252Set = "WINDOWS-1252";
constexpr std::string_view kReadAsMacRoman =
    "its text without a character set cannot be Windows-1252 and was read as Mac Roman";
constexpr std::string_view kReadAs = "its text without a character set was read as ";
// A reading wins only where at least this share of its characters is common.
constexpr size_t kCommonShareDivisor = 4;
constexpr size_t kShownNameLength = 64;

const std::vector<char32_t>& CommonCharacters() {
    static const std::vector<char32_t> common = [] {
        std::vector<char32_t> out;
        for (const std::string_view list : {kCommonHan, kCommonHangul}) {
            for (size_t at = 0; at < list.size();) out.push_back(tools::NextCodePoint(list, at));
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return common;
}

bool IsCommon(char32_t c, bool kana) {
    if (c >= 0x3041 && c <= 0x30FF) return kana;
    return std::binary_search(CommonCharacters().begin(), CommonCharacters().end(), c);
}

// A name from the text as a report shows it: cut, and printable.
std::string Shown(std::string_view text) {
    std::string out(text.substr(0, kShownNameLength));
    for (char& c : out) {
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) c = '?';
    }
    return out;
}

// Bytes that stand for no character in Windows-1252.
bool HasBytesUndefinedIn1252(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    });
}

// Whether every text reads in the set without a byte it cannot place; a
// set of several bytes a character also places no text in its private area,
// where it keeps codes no other program shares.
bool ReadsWhole(tools::NamedCharset& charset, const std::vector<std::string>& texts) {
    const bool multiByte = charset.IsMultiByte();
    for (const std::string& text : texts) {
        const std::u16string decoded = charset.Decode(text);
        if (decoded.empty() && !text.empty()) return false;
        const bool hasSub = text.find('\x1A') != std::string::npos;
        for (const char16_t c : decoded) {
            if (c == u'\uFFFD' || (c == u'\x1A' && !hasSub) || (multiByte && c >= 0xE000 && c <= 0xF8FF)) return false;
        }
    }
    return true;
}

// The C1 controls (U+0080 to U+009F) the texts read as in the set: no
// writer means them in a card or an event, so each is a byte misread.
size_t ControlCount(tools::NamedCharset& charset, const std::vector<std::string>& texts) {
    size_t controls = 0;
    for (const std::string& text : texts) {
        for (const char16_t c : charset.Decode(text)) controls += c >= 0x80 && c <= 0x9F ? 1 : 0;
    }
    return controls;
}

// The characters outside ASCII of the texts read in the set, and how many
// of them are common in its language. Half-width kana, which Latin bytes
// read as in Shift_JIS, count as none.
struct Reading {
    size_t characters = 0;
    size_t common = 0;
};
Reading Read(tools::NamedCharset& charset, const std::vector<std::string>& texts, bool kana) {
    Reading out;
    for (const std::string& text : texts) {
        const std::u16string decoded = charset.Decode(text);
        for (size_t at = 0; at < decoded.size();) {
            const char32_t c = tools::NextCodePoint(std::u16string_view(decoded), at);
            if (c < 0x80) continue;
            ++out.characters;
            if (c < 0xFF61 || c > 0xFF9F) out.common += IsCommon(c, kana) ? 1 : 0;
        }
    }
    return out;
}

// Windows-1252 bytes that are letters of Latin words.
bool IsLatinLetter(uint8_t b) {
    if (b >= 0xC0) return b != 0xD7 && b != 0xF7;
    return b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}
// Marks that stand before a word (quotes, apostrophes, Spanish openers, a
// hard space) or after one (quotes, dashes, an ellipsis, degrees, signs).
bool IsMarkBefore(uint8_t b) {
    return b == 0x82 || b == 0x84 || b == 0x91 || b == 0x92 || b == 0x93 || b == 0xA0 || b == 0xA1 || b == 0xAB ||
           b == 0xBF;
}
bool IsMarkAfter(uint8_t b) {
    return b == 0x85 || b == 0x92 || b == 0x94 || b == 0x96 || b == 0x97 || b == 0x99 || b == 0xA0 || b == 0xA9 ||
           b == 0xAA || b == 0xAE || b == 0xB0 || b == 0xB2 || b == 0xB3 || b == 0xBA || b == 0xBB;
}
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// True when the texts read as Windows-1252 are Latin: each run of bytes
// above 0x7F is one letter, or a sign that no letter follows unless it
// opens a word or closes one, or marks only, or letters (between marks)
// that are part of a word with letters of ASCII. Text in a set of two bytes
// a character is runs of them, of symbols and letters alike, that stand
// apart from ASCII words, or, in Big5, signs each glued to the ASCII byte
// that is the second byte of its character.
bool LooksLatin(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        for (size_t i = 0; i < text.size();) {
            if (static_cast<uint8_t>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && static_cast<uint8_t>(text[end]) >= 0x80) ++end;
            if (end - i == 1) {
                const auto b = static_cast<uint8_t>(text[i]);
                const char before = i > 0 ? text[i - 1] : ' ';
                const char after = end < text.size() ? text[end] : ' ';
                const bool glued = after >= 0x40 && after <= 0x7E;
                const bool closesWord = IsMarkAfter(b) && (IsAsciiLetter(before) || IsAsciiDigit(before));
                if (!IsLatinLetter(b) && !IsMarkBefore(b) && glued && !closesWord) return false;
            } else {
                size_t first = i;
                size_t last = end;
                while (first < last && IsMarkBefore(static_cast<uint8_t>(text[first]))) ++first;
                while (last > first && IsMarkAfter(static_cast<uint8_t>(text[last - 1]))) --last;
                for (size_t k = first; k < last; ++k) {
                    if (!IsLatinLetter(static_cast<uint8_t>(text[k]))) return false;
                }
                const bool joinedBefore = first == i && i > 0 && IsAsciiLetter(text[i - 1]);
                const bool joinedAfter = last == end && end < text.size() && IsAsciiLetter(text[end]);
                if (first < last && !joinedBefore && !joinedAfter) return false;
            }
            i = end;
        }
    }
    return true;
}

}  // namespace

tools::NamedCharset* TwVCharsetGuess::Converter(const std::string& name) {
    std::unique_ptr<tools::NamedCharset>& slot = converters_[name];
    if (!slot) slot = std::make_unique<tools::NamedCharset>(name);
    return slot->IsKnown() ? slot.get() : nullptr;
}

TwVCharsetGuess::Choice TwVCharsetGuess::Choose(const std::vector<std::string>& texts,
                                                const std::vector<std::string>& namedSets) {
    const bool latin = LooksLatin(texts);
    // Of the named sets that read the texts whole, the one with the fewest
    // C1 controls (the first of equals), unless Windows-1252, which text
    // without a set reads as anyway, has fewer.
    const std::string* bestNamed = nullptr;
    size_t bestControls = 0;
    for (const std::string& name : namedSets) {
        tools::NamedCharset* charset = Converter(name);
        if (charset == nullptr || (latin && charset->IsMultiByte()) || !ReadsWhole(*charset, texts)) continue;
        const size_t controls = ControlCount(*charset, texts);
        if (bestNamed == nullptr || controls < bestControls) {
            bestNamed = &name;
            bestControls = controls;
        }
    }
    if (bestNamed != nullptr) {
        tools::NamedCharset* windows = Converter(std::string(kWindows1252Set));
        if (windows == nullptr || bestControls <= ControlCount(*windows, texts)) {
            return {*bestNamed, std::string(kReadAs) + Shown(*bestNamed) + ", a set the file names elsewhere"};
        }
    }
    std::vector<std::string_view> whole;  // the sets that read the text whole, for the report
    if (!latin) {
        const Candidate* best = nullptr;
        Reading bestReading;
        bool tie = false;
        for (const Candidate& candidate : kCandidates) {
            tools::NamedCharset* charset = Converter(std::string(candidate.set));
            if (charset == nullptr || !ReadsWhole(*charset, texts)) continue;
            whole.push_back(candidate.shown);
            const Reading reading = Read(*charset, texts, candidate.kana);
            if (best == nullptr || reading.common > bestReading.common) {
                tie = false;
                best = &candidate;
                bestReading = reading;
            } else if (reading.common == bestReading.common) {
                tie = true;
            }
        }
        if (best != nullptr && !tie && bestReading.common > 0 &&
            bestReading.common * kCommonShareDivisor >= bestReading.characters) {
            return {std::string(best->set), std::string(kReadAs) + std::string(best->shown)};
        }
    }
    const bool not1252 = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return HasBytesUndefinedIn1252(t);
    });
    if (not1252) return {std::string(kMacRoman), std::string(kReadAsMacRoman)};
    if (whole.empty()) return {};
    std::string sets = "Windows-1252";
    for (size_t i = 0; i < whole.size(); ++i) sets += (i + 1 == whole.size() ? " and " : ", ") + std::string(whole[i]);
    return {{}, "its text without a character set reads alike in " + sets + "; it was read as Windows-1252"};
}
