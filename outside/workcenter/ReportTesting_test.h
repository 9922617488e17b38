#pragma once
// A written report read back as its reader shows it: the text pdftotext
// lays out page by page, its blanks (ideographic ones too) squeezed to one,
// so that a case names the words of a line with one blank between them.
//
//   EXPECT_NE(workcenter::testing::PdfText(pdf, 2).find("第 2/3 页"), std::string::npos);

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace workcenter::testing {

inline std::string Squeezed(std::string text)
{
    for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;)
        text.replace(at, 3, " ");
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// The text of all pages, or of page n (from 1).
inline std::string PdfText(const std::filesystem::path& pdf, int page = 0)
{
    const std::filesystem::path out = pdf.string() + ".txt";
    const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    const std::string command = "/usr/bin/pdftotext -layout" + pages + " '" + pdf.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return Squeezed(text.str());
}

} // namespace workcenter::testing
