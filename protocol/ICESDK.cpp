// The voice phrase table and the conversion of a text (a plate) into a phrase number list.
#include "protocol/ICESDK.h"

#include <string>

#include "common/GbkText.h"

namespace tavo {

// Each phrase as GBK bytes; the comment gives its number and its text. Phrase 20 holds an ASCII
// comma and blank, phrases 22, 24, 25, 47 and 75 the full-width comma (A3 AC).
// clang-format off
const std::array<GbkView, kPhraseCount> PhraseTable = {
    AsGbk("0"), // 0 0
    AsGbk("1"), // 1 1
    AsGbk("2"), // 2 2
    AsGbk("3"), // 3 3
    AsGbk("4"), // 4 4
    AsGbk("5"), // 5 5
    AsGbk("6"), // 6 6
    AsGbk("7"), // 7 7
    AsGbk("8"), // 8 8
    AsGbk("9"), // 9 9
    AsGbk("\xCA\xAE"), // 10 十
    AsGbk("\xB0\xD9"), // 11 百
    AsGbk("\xC7\xA7"), // 12 千
    AsGbk("\xC4\xEA"), // 13 年
    AsGbk("\xD4\xC2"), // 14 月
    AsGbk("\xC8\xD5"), // 15 日
    AsGbk("\xD0\xA1\xCA\xB1"), // 16 小时
    AsGbk("\xB7\xD6\xD6\xD3"), // 17 分钟
    AsGbk("\xC3\xEB"), // 18 秒
    AsGbk("\xD4\xAA"), // 19 元
    AsGbk("\xD3\xD0\xBF\xA8\xC7\xEB\xCB\xA2\xBF\xA8, \xCE\xDE\xBF\xA8\xC7\xEB\xC8\xA1\xBF\xA8"), // 20 有卡请刷卡, 无卡请取卡
    AsGbk("\xC7\xEB\xCB\xA2\xBF\xA8"), // 21 请刷卡
    AsGbk("\xC7\xEB\xCB\xA2\xBF\xA8\xA3\xAC\xC1\xD9\xCA\xB1\xBF\xA8\xC7\xEB\xBD\xBB\xBF\xA8"), // 22 请刷卡，临时卡请交卡
    AsGbk("\xD3\xD0\xD0\xA7\xC6\xDA\xB5\xBD"), // 23 有效期到
    AsGbk("\xC4\xFA\xB5\xC4\xBF\xA8\xBF\xEC\xB5\xBD\xC6\xDA\xA3\xAC\xC7\xEB\xBC\xB0\xCA\xB1\xB3\xE4\xD6\xB5"), // 24 您的卡快到期，请及时充值
    AsGbk("\xC4\xFA\xB5\xC4\xBF\xA8\xD2\xD1\xB9\xFD\xC6\xDA\xA3\xAC\xC7\xEB\xB3\xE4\xD6\xB5"), // 25 您的卡已过期，请充值
    AsGbk("\xC4\xFA\xB5\xC4\xBF\xA8\xB1\xBB\xB5\xB1\xD7\xF7\xC1\xD9\xCA\xB1\xBF\xA8\xCA\xB9\xD3\xC3"), // 26 您的卡被当作临时卡使用
    AsGbk("\xBF\xA8\xCE\xB4\xBF\xAA\xCD\xA8"), // 27 卡未开通
    AsGbk("\xD6\xD8\xD0\xC2\xB6\xC1\xBF\xA8"), // 28 重新读卡
    AsGbk("\xCE\xDE\xD0\xA7\xBF\xA8"), // 29 无效卡
    AsGbk("\xB9\xD2\xCA\xA7\xBF\xA8"), // 30 挂失卡
    AsGbk("\xB4\xCB\xBF\xA8\xD2\xD1\xB9\xFD\xC6\xDA"), // 31 此卡已过期
    AsGbk("\xD2\xD1\xBD\xF8\xB3\xA1"), // 32 已进场
    AsGbk("\xD2\xD1\xB3\xF6\xB3\xA1"), // 33 已出场
    AsGbk("\xCD\xA3\xB3\xB5"), // 34 停车
    AsGbk("\xCF\xFB\xB7\xD1"), // 35 消费
    AsGbk("call in"), // 36 call in
    AsGbk("call out"), // 37 call out
    AsGbk("\xB6\xD4\xB7\xBD\xC3\xA6"), // 38 对方忙
    AsGbk("\xB6\xD4\xB7\xBD\xCE\xDE\xD3\xA6\xB4\xF0"), // 39 对方无应答
    AsGbk("\xCF\xB5\xCD\xB3\xCA\xB1\xBC\xE4\xB4\xED\xCE\xF3"), // 40 系统时间错误
    AsGbk("\xCE\xB4\xB3\xF6\xD7\xD3\xC7\xF8"), // 41 未出子区
    AsGbk("\xCE\xB4\xBD\xF8\xD6\xF7\xC7\xF8"), // 42 未进主区
    AsGbk("\xCE\xB4\xB3\xF6\xD6\xF7\xC7\xF8"), // 43 未出主区
    AsGbk("\xCD\xF8\xC2\xE7\xCD\xA8\xD1\xB6\xCA\xA7\xB0\xDC"), // 44 网络通讯失败
    AsGbk("\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9"), // 45 欢迎光临
    AsGbk("\xD2\xBB\xC2\xB7\xCB\xB3\xB7\xE7"), // 46 一路顺风
    AsGbk("\xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3\xA3\xAC\xBF\xA8\xC9\xCF\xD3\xE0\xB6\xEE\xD6\xBB\xD3\xD0"), // 47 余额不足，卡上余额只有
    AsGbk("\xB1\xBE\xBB\xFA\xBD\xFB\xD6\xB9\xB6\xC1\xBF\xA8"), // 48 本机禁止读卡
    AsGbk("\xB1\xBE\xBB\xFA\xB4\xA6\xD3\xDA\xBD\xFB\xD6\xB9\xD7\xB4\xCC\xAC"), // 49 本机处于禁止状态
    AsGbk("\xC7\xEB\xB2\xE5\xBF\xA8"), // 50 请插卡
    AsGbk("\xB2\xB9\xBD\xBB\xCA\xD5\xB7\xD1"), // 51 补交收费
    AsGbk("\xB4\xF8\xBF\xA8\xBD\xF8\xB3\xA1"), // 52 带卡进场
    AsGbk("\xB4\xF8\xBF\xA8\xB3\xF6\xB3\xA1"), // 53 带卡出场
    AsGbk("\xBF\xA8\xC9\xCF\xD3\xE0\xB6\xEE"), // 54 卡上余额
    AsGbk("\xCA\xD5\xB7\xD1"), // 55 收费
    AsGbk("\xB6\xC1\xBF\xA8\xB3\xC9\xB9\xA6"), // 56 读卡成功
    AsGbk("\xC4\xA6\xCD\xD0\xB3\xB5"), // 57 摩托车
    AsGbk("\xD0\xA1\xD0\xCD\xB3\xB5"), // 58 小型车
    AsGbk("\xD6\xD0\xD0\xCD\xB3\xB5"), // 59 中型车
    AsGbk("\xB4\xF3\xD0\xCD\xB3\xB5"), // 60 大型车
    AsGbk("\xB3\xAC\xB4\xF3\xB3\xB5"), // 61 超大车
    AsGbk("\xD4\xA4\xC1\xF4\xB3\xB5"), // 62 预留车
    AsGbk("\xCE\xDE\xCA\xDA\xC8\xA8"), // 63 无授权
    AsGbk("\xD6\xB5\xB0\xE0\xD4\xB1\xC7\xEB\xC8\xB7\xC8\xCF\xB7\xC5\xD0\xD0"), // 64 值班员请确认放行
    AsGbk("\xB2\xD9\xD7\xF7\xBF\xA8"), // 65 操作卡
    AsGbk("\xD6\xB5\xB0\xE0\xD4\xB1\xC7\xEB\xD1\xA1\xD4\xF1\xB3\xB5\xD0\xCD"), // 66 值班员请选择车型
    AsGbk("\xCC\xEC"), // 67 天
    AsGbk("\xC1\xD9\xCA\xB1\xBF\xA8\xC7\xEB\xBD\xBB\xBF\xA8"), // 68 临时卡请交卡
    AsGbk("\xC7\xEB\xCB\xA2\xBF\xA8\xC8\xEB\xB3\xA1"), // 69 请刷卡入场
    AsGbk("\xCE\xB4\xD7\xA2\xB2\xE1\xD3\xC3\xBB\xA7\xBF\xA8"), // 70 未注册用户卡
    AsGbk("\xB5\xB1\xC7\xB0\xCA\xB1\xBC\xE4\xB6\xCE\xCE\xB4\xCA\xDA\xC8\xA8"), // 71 当前时间段未授权
    AsGbk("\xC7\xEB\xC8\xA1\xC6\xB1\xC8\xEB\xB3\xA1"), // 72 请取票入场
    AsGbk("\xB3\xB5\xCE\xBB\xD2\xD1\xC2\xFA"), // 73 车位已满
    AsGbk("\xB7\xC7\xB9\xA4\xD7\xF7\xCA\xB1\xBC\xE4\xB6\xCE"), // 74 非工作时间段
    AsGbk("\xD0\xA1\xD0\xCD\xB3\xB5\xA3\xAC\xC7\xEB\xBD\xBB\xB7\xD1"), // 75 小型车，请交费
    AsGbk("A"), // 76 A
    AsGbk("B"), // 77 B
    AsGbk("C"), // 78 C
    AsGbk("D"), // 79 D
    AsGbk("E"), // 80 E
    AsGbk("F"), // 81 F
    AsGbk("G"), // 82 G
    AsGbk("H"), // 83 H
    AsGbk("J"), // 84 J
    AsGbk("K"), // 85 K
    AsGbk("L"), // 86 L
    AsGbk("M"), // 87 M
    AsGbk("N"), // 88 N
    AsGbk("O"), // 89 O
    AsGbk("P"), // 90 P
    AsGbk("Q"), // 91 Q
    AsGbk("R"), // 92 R
    AsGbk("S"), // 93 S
    AsGbk("T"), // 94 T
    AsGbk("U"), // 95 U
    AsGbk("V"), // 96 V
    AsGbk("W"), // 97 W
    AsGbk("X"), // 98 X
    AsGbk("Y"), // 99 Y
    AsGbk("Z"), // 100 Z
    AsGbk("\xB0\xC4"), // 101 澳
    AsGbk("\xB4\xA8"), // 102 川
    AsGbk("\xB6\xF5"), // 103 鄂
    AsGbk("\xB8\xCA"), // 104 甘
    AsGbk("\xB8\xD3"), // 105 赣
    AsGbk("\xB8\xDB"), // 106 港
    AsGbk("\xB9\xD2"), // 107 挂
    AsGbk("\xB9\xF3"), // 108 贵
    AsGbk("\xBA\xDA"), // 109 黑
    AsGbk("\xBB\xA6"), // 110 沪
    AsGbk("\xBC\xAA"), // 111 吉
    AsGbk("\xBC\xBD"), // 112 冀
    AsGbk("\xBD\xF2"), // 113 津
    AsGbk("\xBD\xFA"), // 114 晋
    AsGbk("\xBE\xA9"), // 115 京
    AsGbk("\xBE\xAF"), // 116 警
    AsGbk("\xC1\xC9"), // 117 辽
    AsGbk("\xC1\xEC"), // 118 领
    AsGbk("\xC2\xB3"), // 119 鲁
    AsGbk("\xC3\xC9"), // 120 蒙
    AsGbk("\xC3\xF6"), // 121 闽
    AsGbk("\xC4\xFE"), // 122 宁
    AsGbk("\xC7\xE0"), // 123 青
    AsGbk("\xC7\xED"), // 124 琼
    AsGbk("\xC9\xC2"), // 125 陕
    AsGbk("\xCA\xB9"), // 126 使
    AsGbk("\xCB\xD5"), // 127 苏
    AsGbk("\xCD\xEE"), // 128 皖
    AsGbk("\xCF\xE6"), // 129 湘
    AsGbk("\xD0\xC2"), // 130 新
    AsGbk("\xD1\xA7"), // 131 学
    AsGbk("\xD3\xE5"), // 132 渝
    AsGbk("\xD4\xA5"), // 133 豫
    AsGbk("\xD4\xC1"), // 134 粤
    AsGbk("\xD4\xC6"), // 135 云
    AsGbk("\xB2\xD8"), // 136 藏
    AsGbk("\xD5\xE3"), // 137 浙
    AsGbk("\xD4\xC2\xD7\xE2\xB3\xB5"), // 138 月租车
    AsGbk("\xC3\xE2\xB7\xD1\xB3\xB5"), // 139 免费车
    AsGbk("\xC1\xD9\xCA\xB1\xB3\xB5"), // 140 临时车
    AsGbk("\xB4\xA2\xD6\xB5\xB3\xB5"), // 141 储值车
    AsGbk("\xBD\xC7"), // 142 角
    AsGbk("\xC7\xEB\xBD\xC9\xB7\xD1"), // 143 请缴费
    AsGbk("\xC7\xEB\xBE\xA1\xBF\xEC\xD1\xD3\xC6\xDA"), // 144 请尽快延期
    AsGbk("\xB4\xCB\xBF\xA8\xBF\xC9\xD3\xC3\xC8\xD5\xC6\xDA"), // 145 此卡可用日期
};
// clang-format on

namespace {

constexpr unsigned char kTwoBytePieceBound = 0xA0;

// Latin letters in lower case; every other character, including the full-width letters, stays.
std::u16string FoldLatin(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// Texts are compared as Unicode, so a byte of a double-byte character is never folded on its
// own (the trail byte of many GBK characters lies in 0x41..0x5A). The folded phrases are made
// once, on first use; the initialisation is thread-safe and the table is read-only afterwards.
const std::array<std::u16string, kPhraseCount>& FoldedPhrases() {
    static const std::array<std::u16string, kPhraseCount> folded = [] {
        std::array<std::u16string, kPhraseCount> table;
        for (int i = 0; i < kPhraseCount; ++i)
            table[i] = FoldLatin(GbkToUtf16(PhraseTable[i]));
        return table;
    }();
    return folded;
}

} // namespace

GbkBytes LookupPhrase(GbkView text) {
    // Malformed GBK decodes to '?' characters, and no phrase holds a '?', so such a text
    // matches nothing.
    const std::u16string folded = FoldLatin(GbkToUtf16(text));
    const auto& phrases = FoldedPhrases();
    for (int number = 0; number < kPhraseCount; ++number) {
        if (phrases[number] == folded)
            return DecimalText(number);
    }
    return GbkBytes(" ");
}

namespace {

// The width of the piece at `position`: a byte of 0xA0 or above takes the next byte with it; a
// lone last byte is a piece of its own. Bytes 0x81..0x9F are single pieces although GBK would lead
// with them.
std::size_t PieceWidth(GbkView text, std::size_t position) {
    const bool twoBytes = static_cast<unsigned char>(text[position]) >= kTwoBytePieceBound &&
                          position + 1 < text.size();
    return twoBytes ? 2 : 1;
}

char LowerLatin(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The number of the first phrase that a piece is, as LookupPhrase finds it, without allocating;
// -1 for none.
int PhraseOfPiece(std::string_view piece) {
    const bool single = piece.size() == 1;
    if (single && static_cast<unsigned char>(piece[0]) >= 0x80)
        return -1;
    for (int number = 0; number < kPhraseCount; ++number) {
        const std::string_view phrase = PhraseTable[number].bytes();
        if (phrase.size() != piece.size())
            continue;
        if (single ? LowerLatin(phrase[0]) == LowerLatin(piece[0]) : phrase == piece)
            return number;
    }
    return -1;
}

} // namespace

GbkBytes ConvertTextToPhrases(GbkView text) {
    GbkBytes list;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t width = PieceWidth(text, position);
        if (!list.empty())
            list += ',';
        list += LookupPhrase(text.substr(position, width));
        position += width;
    }
    return list;
}

std::optional<std::size_t> WriteTextPhrases(GbkView text, char* area, std::size_t capacity) {
    std::size_t size = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t width = PieceWidth(text, position);
        const int number = PhraseOfPiece(text.bytes().substr(position, width));
        char element[4];
        std::size_t count = 0;
        if (size > 0)
            element[count++] = ',';
        if (number < 0) {
            element[count++] = ' ';
        } else {
            if (number >= 100)
                element[count++] = static_cast<char>('0' + number / 100);
            if (number >= 10)
                element[count++] = static_cast<char>('0' + number / 10 % 10);
            element[count++] = static_cast<char>('0' + number % 10);
        }
        if (capacity - size < count)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            area[size++] = element[i];
        position += width;
    }
    return size;
}

} // namespace tavo
