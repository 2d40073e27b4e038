// What a PDF file holds, read with poppler-utils' pdftotext (scripts/setup
// installs it): its pages and the words on them.
#pragma once

#include <algorithm>
#include <charconv>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

struct PdfWord {
  std::string text;
  double x_min = 0;  // points from the page's top left corner
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
};

struct PdfPage {
  double width = 0;  // points
  double height = 0;
  std::vector<PdfWord> words;
  // The page's words in order, one blank between two.
  std::string text() const {
    std::string out;
    for (const PdfWord& w : words) out += (out.empty() ? "" : " ") + w.text;
    return out;
  }
  // Whether the words of `phrase` follow one another on the page.
  bool has_words(const std::string& phrase) const {
    std::vector<std::string> wanted;
    for (std::size_t at = 0; at < phrase.size();) {
      const std::size_t end = std::min(phrase.find(' ', at), phrase.size());
      if (end > at) wanted.push_back(phrase.substr(at, end - at));
      at = end + 1;
    }
    if (wanted.empty()) return false;
    for (std::size_t i = 0; i + wanted.size() <= words.size(); ++i) {
      std::size_t n = 0;
      while (n < wanted.size() && words[i + n].text == wanted[n]) ++n;
      if (n == wanted.size()) return true;
    }
    return false;
  }
};

inline std::string unescape_html(std::string s) {
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                                  {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, text] : kEntities) {
    for (auto at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1)) {
      s.replace(at, std::string(entity).size(), text);
    }
  }
  return s;
}

// The pages of `pdf` with their words and where they lie (pdftotext -bbox).
// `error` says why there are none when the file cannot be read.
inline std::vector<PdfPage> pdf_pages(const std::string& pdf, std::string& error) {
  const TempDir dir;
  const std::string out = dir.file("words.html");
  int status = -1;
  const int rc = plat::sys::run_program("/usr/bin/pdftotext", {"-bbox", "-enc", "UTF-8", pdf, out}, status, 60.0);
  if (rc != plat::sys::kOk || status != 0) {
    error = "pdftotext failed (run " + std::to_string(rc) + ", exit " + std::to_string(status) + ")";
    return {};
  }
  const std::string html = read_file(out);
  static const std::regex kPage(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  static const std::regex kTag(R"re(<page [^>]*>|<word [^>]*>[^<]*</word>)re");
  std::vector<PdfPage> pages;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kTag); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch m;
    // In the C locale, whatever the test runs under.
    const auto number = [&tag, &m](std::size_t i) {
      double v = 0;
      const char* first = tag.data() + m.position(i);
      std::from_chars(first, first + m.length(i), v);
      return v;
    };
    if (std::regex_match(tag, m, kPage)) {
      pages.push_back({number(1), number(2), {}});
    } else if (std::regex_match(tag, m, kWord) && !pages.empty()) {
      pages.back().words.push_back({unescape_html(m[5]), number(1), number(2), number(3), number(4)});
    }
  }
  if (pages.empty()) error = "no page in pdftotext's answer";
  return pages;
}

}  // namespace orbtest
