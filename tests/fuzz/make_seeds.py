#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

Seeds are small, well-formed cases of what each target takes (see each target's source for
its fields: a piece is a length byte and that many bytes). Findings are kept beside them under
their own names. Run it again after changing a target's fields; it rewrites only seed-* files.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent / "corpus"


LIST_HEADER = "车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n"


def gbk(text: str) -> bytes:
    return text.encode("gbk")


def piece(data: bytes) -> bytes:
    assert len(data) < 256
    return bytes([len(data)]) + data


def int32(value: int) -> bytes:
    return struct.pack("<i", value)


SEEDS = {
    "settings": {
        "addresses": piece(b"FrmMain_tavoCamera") + piece(b"leftIP") + piece(b"192.168.1.100")
        + b"[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.9\r\nRIGHTIP=192.168.1.101\r\n",
        "new-key": piece(b"FRMMAIN_TAVOCAMERA") + piece(b"RIGHTIP") + piece(b" 10.0.0.2 ")
        + b"; comment\n[FRMMAIN_TAVOCAMERA]\nLEFTIP=x\n\n[OTHER]\nK=v",
        "new-section": piece(b"STATION") + piece(b"KEY") + piece(b"'quoted'")
        + b"[A]\r\nB=C",
        "deleted": piece(b"S") + piece(b"K") + piece(b"v\r\nw")
        + b"[S]\r\n!@#DelFlag=!@#339\r\nK=old\r\n",
        "gbk-names": piece(gbk("摄像头")) + piece(gbk("地址")) + piece(gbk("闽AR2346"))
        + gbk("[摄像头]\r\n地址=旧\r\n"),
        "empty": piece(b"") + piece(b"") + piece(b""),
    },
    "gbk_text": {
        "plate": gbk("闽AR2346"),
        "mixed": gbk("京A12345 粤B1I234 ") + b"\x81\x5c\x80\xff\xa1",
        "lone-lead": b"AB\x81",
        "utf16": "闽A".encode("utf-16-le") + b"\x00\xd8\x41\x00",
        # 张𠮷 with 𠮷's four-byte code, a code the station makes for Thai ก, GB18030's for U+0080.
        "four-byte-codes": gbk("张") + b"\x95\x34\xb2\x35\x84\x34\x91\x35\x81\x30\x81\x30",
    },
    "phrases": {
        "plate": gbk("闽AR2346"),
        "lower": gbk("粤b1i234"),
        "odd": b"\xa0\x7f\x00\xfe",
        "long": gbk("欢迎光临一路顺风请缴费") * 3,
    },
    "display_frames": {
        "mode1": int32(1) + gbk("闽AR2346"),
        "mode2": int32(2) + b"A123",
        "odd-mode": int32(-7) + b"\x81",
        "long": int32(300) + b"X" * 300,
        "empty": int32(0),
    },
    "archive_names": {
        "plate": piece(b"192.168.1.100") + piece(gbk("闽AR2346")) + piece(b"1733900000000")
        + b"\x01" + b"\xff\xd8JPEG\xff\xd9",
        "hostile": piece(b"..\\..\\x:y") + piece(b"a/b*c?\"<>|\x01") + piece(b"t\\g")
        + b"\x00" + b"data",
        "dots": piece(b"...") + piece(b"") + piece(b"") + b"\x02",
        "trail-5c": piece(b"\x95\x5c") + piece(b"\x81\x5c\x81") + piece(b"\xff") + b"\x01",
    },
    "records_day": {
        "written-line": b"\x00\x07" + piece(gbk("左")) + piece(b"192.168.1.100")
        + piece(b"A,\"B\"\r\nC") + piece(b"Log\\a.jpg") + piece(b"") + piece(b"handled"),
        "index-bytes": b"\x01" + gbk("2024-03-05 09:07:03.045,左,192.168.1.100,闽AR2346,1,,,1,1,1,1,"
                                    "handled,id\r\n") + b"2024-03-05 09:08:00.000,x,\"y",
        "names": b"\x02" + piece(gbk("20240305140709_闽AR2346.jpg"))
        + piece(gbk("20240305140709_闽AR2346_plate.jpg"))
        + piece(gbk("20240305140709_闽AR2346_1733_0_plate.jpg")) + piece(b"notes.txt")
        + piece(b"20240305140710_\xb0\x5f1_2.jpg"),
        "parts": b"\x03" + piece(gbk("闽AR2346")) + piece(b"ar23"),
        "parts-trail": b"\x03" + piece(b"\xb0\x61Z") + piece(b"\xb0\x41z"),
    },
    "log_lines": {
        "line": gbk("车牌自动识别报错！edit is gone"),
        "breaks": b"a\r\nb\x00c\n",
        "empty": b"",
    },
    "plate_callback": {
        "left": b"\x00\x00" + int32(4) + int32(3) + piece(b"192.168.1.100") + piece(gbk("闽AR2346")),
        "right-long-texts": b"\x01\x00" + int32(0) + int32(-1) + piece(b"A" * 40)
        + piece(b"P" * 20),
        "refused": b"\x00\x00" + int32(1048578) + int32(0x7FFFFFFF) + piece(b"x") + piece(b"y"),
        "nulls": b"\x01\x0f" + int32(5) + int32(5) + piece(b"") + piece(b""),
        "stranger": b"\x03\x00" + int32(1) + int32(1) + piece(b"a") + piece(b"b"),
        "exact-area": b"\x00\x00" + int32(1048577) + int32(1) + piece(b"1" * 32)
        + piece(b"2" * 16),
    },
    "vehicle_list": {
        "gbk": gbk(LIST_HEADER + "闽AR2346,月租车,张三,0591,,2026-01-01,2027/1/31,\"两行\r\n备注\"\r\n"
                   "京N12345,黑名单,,,,,,\r\n"),
        "utf8-mark": b"\xef\xbb\xbf" + (LIST_HEADER + "闽AR2346,免费车,,,,,,\r\n").encode(),
        "utf8-beyond-gbk": b"\xef\xbb\xbf"
        + (LIST_HEADER + "闽AR2346,月租车,张𠮷䶮,,,,,ก 🚗\r\n").encode(),
        "utf8-one-gbk-line": (LIST_HEADER + "京A12345,黑名单,,,,,,\r\n").encode()
        + gbk("闽A12345,月租车,,,,,,老系统备注\r\n") + "沪A12345,储值车,,,,,,\r\n".encode(),
        "gbk-lu-yu": gbk(LIST_HEADER + "鲁A12345,月租车,,,,,,\"一\r\n豫鲁\"\r\n"),
        "open-quote": gbk(LIST_HEADER + "闽A12345,月租车,,,,,,\"备注\r\n闽B12345,月租车,,,,,,\r\n"),
        "mostly-bad": gbk(LIST_HEADER + "闽A12345,月租车,,,,,,\r\n闽B1,月卡,,,,,,\r\n,,x\r\n"),
        "nine-columns": gbk(LIST_HEADER.replace("备注", "备注,备用") + "闽A12345,月租车,,,,,,,x\r\n"),
        "english": b"plate,category,name,phone,unit,from,to,note\r\nA12345,\xe6\x9c\x88\xe7\xa7\x9f"
        b"\xe8\xbd\xa6,,,,,2030-01-01,\r\n",
        "commas": gbk(LIST_HEADER) + b"," * 4000,
        "long-field": gbk(LIST_HEADER + "闽A12345,月租车,," + "n" * 1100 + ",,,,\r\n"),
    },
    "vehicle_import": {
        "any-order": gbk("姓名,车牌,类别,截止日期\r\n张三,闽A12345,月租车,2027-01-31\r\n"
                         "李四,闽B1,储值车,2027/3/1\r\n"),
        "start-only": "车牌,起始日期\r\n闽A12345,2027-03-01\r\n".encode(),
        "end-only": b"\xef\xbb\xbf" + "plate,to\r\nZ999999,2025-01-01\r\n".encode(),
        "open-quote": gbk("车牌,姓名\r\n闽A12345,张三\r\n闽B12345,\"李四\r\n"),
        "no-plate": gbk("姓名,类别\r\n张三,月租车\r\n"),
    },
    "plate_matcher": {
        "province-blacklisted": b"\x02" + b"\x03" + piece(gbk("京A12345")) + b"\x00"
        + piece(gbk("闽A12345")) + piece(gbk("粤A12345")),
        "look-alike-blacklisted": b"\x02" + b"\x00" + piece(gbk("沪AQ123K")) + b"\x03"
        + piece(gbk("沪A0123K")) + piece(gbk("沪AO123K")),
        "short-plates": b"\x02" + b"\x00" + piece(gbk("闽A123")) + b"\x03" + piece(b"A8123")
        + piece(gbk("浙A123")),
        "exact": b"\x01" + b"\x01" + piece(gbk("闽AR2346")) + piece(gbk("闽ar 2346")),
        "full-width": b"\x01" + b"\x00" + piece(gbk("闽ＡＲ２３４６")) + piece(gbk("浙AR234G")),
    },
}


def main() -> None:
    for target, seeds in SEEDS.items():
        folder = HERE / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.glob("seed-*"):
            old.unlink()
        for name, data in seeds.items():
            (folder / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
