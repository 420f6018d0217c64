/*
 * Checks the rendered chart by parsing it with expat rather than comparing text, so the layout may
 * change freely. The helper reduces a document to a map of flags, and also fails the test when the
 * XML is not well formed.
 */
#include "plot/control_chart.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>

namespace tarvo {
namespace {

// data-flagged of every circle, by "panel/point".
std::map<std::string, std::string> circles(const std::string& svg) {
  std::map<std::string, std::string> out;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &out);
  // expat takes a plain function pointer, so the lambda can capture nothing and reaches the map
  // through the user data. The attributes come as name, value, name, value, ended by a null.
  XML_SetStartElementHandler(p, [](void* d, const XML_Char* name, const XML_Char** atts) {
    if (std::string(name) != "circle") return;
    std::map<std::string, std::string> a;
    for (int i = 0; atts[i]; i += 2) a[atts[i]] = atts[i + 1];
    (*static_cast<std::map<std::string, std::string>*>(
        d))[a["data-panel"] + "/" + a["data-point"]] = a["data-flagged"];
  });
  const bool ok = XML_Parse(p, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  // The error code is read from the parser, so this must come before the parser is freed.
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(p));
  XML_ParserFree(p);
  return out;
}

TEST(ControlChart, TenCalibrationsTheLastFlagged) {
  const std::vector<double> gains = {1.000, 1.002, 0.999, 1.001, 1.000,
                                     0.998, 1.001, 1.002, 0.999, 1.03};
  std::vector<std::string> at;
  for (int i = 0; i < 10; ++i) at.push_back("2026-12-" + std::to_string(10 + i) + "T08:00:00Z");
  // The second title holds characters that would break the parse if they were not escaped.
  const std::vector<ControlChartPanel> panels = {
      {"Gain, high speed", controlChart(at, gains, QualitySettings{})},
      {"Phase <high> & \"speed\"", controlChart({"t"}, {12.5}, QualitySettings{})}};
  const std::string svg = renderControlChartSvg("Calibrations of TARVO.JNL", panels);
  const auto c = circles(svg);
  // Ten points and one; two circles with the same panel and point would share a key and lower the
  // count.
  ASSERT_EQ(c.size(), 11u);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(c.at("0/" + std::to_string(i)), "no") << i;
  EXPECT_EQ(c.at("0/10"), "yes");
  EXPECT_EQ(c.at("1/1"), "no");
  EXPECT_NE(svg.find("class=\"limit\""), std::string::npos);
  EXPECT_NE(svg.find("2026-12-19T08:00:00Z 1.03 outside"), std::string::npos);
}

TEST(ControlChart, NoPanelsStillADocument) {
  EXPECT_TRUE(circles(renderControlChartSvg("empty", {})).empty());
}

}  // namespace
}  // namespace tarvo
