// The cJSON interface under the dyx_cJSON_ prefix: the wrapped names against the
// installed header and the exported-names list, round trips through the prefixed
// names and macros, and the inputs of cJSON's published bugs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dyx_cjson.h"
#include "support/json_testing.h"

namespace {

std::string text_of(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

#define DYX_CJSON_NAME(result, name, parameters, arguments) #name,
const char* const kWrapped[] = {DYX_CJSON_FUNCTIONS(DYX_CJSON_NAME, DYX_CJSON_NAME)};

TEST(CJsonExport, NamesMatchInstalledHeaderAndExportList) {
  const std::string header = text_of(CJSON_HEADER);
  ASSERT_FALSE(header.empty()) << CJSON_HEADER;
  std::set<std::string> installed;
  const std::regex decl(R"(CJSON_PUBLIC\([^)]*\)\s*cJSON_(\w+)\s*\()");
  for (std::sregex_iterator i(header.begin(), header.end(), decl), end; i != end; ++i)
    installed.insert((*i)[1].str());
  EXPECT_EQ(installed.size(), 78u);

  std::set<std::string> listed;
  std::istringstream names(text_of(std::string(DYX_SOURCE_DIR) + "/tests/abi/exported_names.txt"));
  for (std::string family, name; names >> family >> name;)
    if (family == "cjson" && name.rfind("dyx_cJSON_", 0) == 0) listed.insert(name.substr(10));

  const std::set<std::string> wrapped(std::begin(kWrapped), std::end(kWrapped));
  EXPECT_EQ(wrapped.size(), std::size(kWrapped));
  EXPECT_EQ(wrapped, installed);
  EXPECT_EQ(wrapped, listed);
}

TEST(CJsonExport, Version) {
  EXPECT_STREQ(dyx_cJSON_Version(), "1.7.15");
  EXPECT_EQ(dyx_CJSON_VERSION_MAJOR * 10000 + dyx_CJSON_VERSION_MINOR * 100 + dyx_CJSON_VERSION_PATCH, 10715);
}

TEST(CJsonExport, RoundTrips) {
  const char* text = "{\"name\":\"dyx\",\"rates\":[16000,48000],\"on\":true,\"gain\":-1.5,\"none\":null}";
  dyx_cJSON* parsed = dyx_cJSON_Parse(text);
  ASSERT_NE(parsed, nullptr);
  char* printed = dyx_cJSON_PrintUnformatted(parsed);
  EXPECT_STREQ(printed, text);
  dyx_cJSON_free(printed);

  dyx_cJSON* built = dyx_cJSON_CreateObject();
  dyx_cJSON_AddStringToObject(built, "name", "dyx");
  const int rates[] = {16000, 48000};
  dyx_cJSON_AddItemToObject(built, "rates", dyx_cJSON_CreateIntArray(rates, 2));
  dyx_cJSON_AddTrueToObject(built, "on");
  dyx_cJSON_AddNumberToObject(built, "gain", -1.5);
  dyx_cJSON_AddNullToObject(built, "none");
  EXPECT_TRUE(dyx_cJSON_Compare(parsed, built, 1));

  dyx_cJSON* copy = dyx_cJSON_Duplicate(built, 1);
  dyx_cJSON_SetNumberValue(dyx_cJSON_GetObjectItemCaseSensitive(copy, "gain"), 2);
  EXPECT_FALSE(dyx_cJSON_Compare(parsed, copy, 1));
  EXPECT_EQ(dyx_cJSON_GetNumberValue(dyx_cJSON_GetObjectItem(copy, "GAIN")), 2.0);

  const dyx_cJSON* rate_list = dyx_cJSON_GetObjectItemCaseSensitive(parsed, "rates");
  EXPECT_TRUE(dyx_cJSON_IsArray(rate_list));
  EXPECT_EQ(dyx_cJSON_GetArraySize(rate_list), 2);
  int sum = 0;
  const dyx_cJSON* element;
  dyx_cJSON_ArrayForEach(element, rate_list) {
    EXPECT_EQ(element->type, dyx_cJSON_Number);
    sum += element->valueint;
  }
  EXPECT_EQ(sum, 64000);
  dyx_cJSON* on = dyx_cJSON_GetObjectItemCaseSensitive(parsed, "on");
  EXPECT_EQ(on->type, dyx_cJSON_True);
  EXPECT_TRUE(dyx_cJSON_IsBool(on));
  dyx_cJSON* number = dyx_cJSON_CreateNumber(0);
  dyx_cJSON_SetIntValue(number, 7);
  EXPECT_EQ(number->valueint, 7);
  EXPECT_EQ(number->valuedouble, 7.0);
  dyx_cJSON_Delete(number);

  char* formatted = dyx_cJSON_Print(parsed);
  dyx_cJSON* again = dyx_cJSON_Parse(formatted);
  EXPECT_TRUE(dyx_cJSON_Compare(parsed, again, 1));
  dyx_cJSON_free(formatted);

  dyx_cJSON_Delete(again);
  dyx_cJSON_Delete(copy);
  dyx_cJSON_Delete(built);
  dyx_cJSON_Delete(parsed);
}

// Inputs of bugs that cJSON releases shipped, through the prefixed names.
TEST(CJsonExport, PublishedBugInputs) {
  // A text cut after a comma, in a buffer of exactly its length.
  for (const char* cut : {"{\"a\":1,", "{\"a\":true,", "[1,", "{\"a\":[1,2],", "{\"a\"", "\"abc"}) {
    HugeSpan buf(strlen(cut), HugeSpan::Kind::kSparse);
    dyx_cJSON* j = dyx_cJSON_ParseWithLength(buf.put_back(cut, strlen(cut)), strlen(cut));
    EXPECT_EQ(j, nullptr) << cut;
    dyx_cJSON_Delete(j);
  }

  // A number of 70 digits.
  const std::string digits70 = "[" + std::string(35, '9') + std::string(35, '1') + "]";
  dyx_cJSON* big = dyx_cJSON_Parse(digits70.c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(dyx_cJSON_GetArrayItem(big, 0)->valuedouble, strtod(digits70.c_str() + 1, nullptr));
  dyx_cJSON_Delete(big);

  // SetValuestring with a null string, or one that overlaps the item's own: refused,
  // the item unchanged.
  dyx_cJSON* s = dyx_cJSON_CreateString("hello world");
  EXPECT_EQ(dyx_cJSON_SetValuestring(s, nullptr), nullptr);
  EXPECT_EQ(dyx_cJSON_SetValuestring(s, s->valuestring + 2), nullptr);
  EXPECT_EQ(dyx_cJSON_SetValuestring(s, s->valuestring), nullptr);
  EXPECT_STREQ(s->valuestring, "hello world");
  EXPECT_STREQ(dyx_cJSON_SetValuestring(s, "hi"), "hi");
  EXPECT_STREQ(dyx_cJSON_SetValuestring(s, "a longer string than before"), "a longer string than before");
  EXPECT_EQ(dyx_cJSON_SetValuestring(nullptr, "x"), nullptr);
  dyx_cJSON* n = dyx_cJSON_CreateNumber(1);
  EXPECT_EQ(dyx_cJSON_SetValuestring(n, "x"), nullptr);
  dyx_cJSON_Delete(n);
  dyx_cJSON_Delete(s);

  // InsertItemInArray past the end appends; a negative index is refused.
  dyx_cJSON* a = dyx_cJSON_CreateArray();
  EXPECT_TRUE(dyx_cJSON_InsertItemInArray(a, 3, dyx_cJSON_CreateNumber(2)));
  EXPECT_TRUE(dyx_cJSON_InsertItemInArray(a, 0, dyx_cJSON_CreateNumber(1)));
  EXPECT_TRUE(dyx_cJSON_InsertItemInArray(a, 9, dyx_cJSON_CreateNumber(3)));
  dyx_cJSON* refused = dyx_cJSON_CreateNumber(4);
  EXPECT_FALSE(dyx_cJSON_InsertItemInArray(a, -1, refused));
  dyx_cJSON_Delete(refused);
  EXPECT_FALSE(dyx_cJSON_InsertItemInArray(a, 0, nullptr));
  char* out = dyx_cJSON_PrintUnformatted(a);
  EXPECT_STREQ(out, "[1,2,3]");
  dyx_cJSON_free(out);
  dyx_cJSON_Delete(a);
}

}  // namespace
