#!/usr/bin/env python3
"""Prints what a spreadsheet reader sees in an .xls file, one line per item.

Used by the tests of this folder to read the files back with an independent
reader (xlrd, with the formatting information):

  sheet <name>
  <row>,<col> <kind> <value> | <number format> | <font name> <points> [bold] [italic] [underline=<n>] [strike] colour=<index>

Rows and columns count from 0; numbers print as Python's repr of the float;
texts print as they are (UTF-8), with line breaks as \\n.

With --stream first, it prints only the compound file's Workbook stream:
"<length> <adler32>".
"""
import os
import sys
import zlib

import xlrd

KINDS = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def value_text(cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return repr(float(cell.value))
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "TRUE" if cell.value else "FALSE"
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value.replace("\r", "\\r").replace("\n", "\\n")
    return ""


def font_text(font):
    parts = [font.name, "%g" % (font.height / 20.0)]
    if font.weight >= 700:
        parts.append("bold")
    if font.italic:
        parts.append("italic")
    if font.underline_type:
        parts.append("underline=%d" % font.underline_type)
    if font.struck_out:
        parts.append("strike")
    parts.append("colour=%d" % font.colour_index)
    return " ".join(parts)


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    book = xlrd.open_workbook(path, formatting_info=True)
    for sheet in book.sheets():
        print("sheet " + sheet.name)
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str
                font = book.font_list[xf.font_index]
                print("%d,%d %s %s | %s | %s" % (row, col, KINDS[cell.ctype], value_text(cell), fmt,
                                                 font_text(font)))


def stream(path):
    from xlrd import compdoc
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
    data = doc.get_named_stream("Workbook")
    print("%d %d" % (len(data), zlib.adler32(data)))


if __name__ == "__main__":
    if sys.argv[1] == "--stream":
        stream(sys.argv[2])
    else:
        main(sys.argv[1])
