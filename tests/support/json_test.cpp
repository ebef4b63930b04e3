// The JSON reader: accepted and refused texts as one table, the records it builds
// (layout, counts, the hash table and its growth), the accessors, files, inputs past
// the 32-bit limits, nesting at the limit, and the conformance corpus whole and cut
// at every length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dyx_json.h"
#include "support/json_testing.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"

using dyxtest::bits;
using namespace jsontest;

namespace {

struct Tree {
  json_value_t* v;
  explicit Tree(json_value_t* root) : v(root) {}
  ~Tree() { dyx_json_value_free(v); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
};

std::string hex(double d) {
  char buf[64];
  snprintf(buf, sizeof buf, "%a", d);
  return buf;
}

// A value written out with its numbers as hexadecimal floats (so equal texts mean
// equal bits) and its strings as their raw bytes.
std::string describe(const json_value_t* v) {
  switch (v->type) {
    case JSON_NULL: return "null";
    case JSON_BOOL: return v->data.boolean ? "true" : "false";
    case JSON_NUMBER: return hex(v->data.number);
    case JSON_STRING: return "\"" + std::string(v->data.string, v->string_length) + "\"";
    case JSON_ARRAY: {
      std::string s = "[";
      for (uint32_t i = 0; i < v->data.array->count; ++i)
        s += (i ? "," : "") + describe(v->data.array->items[i]);
      return s + "]";
    }
    case JSON_OBJ: {
      std::string s = "{";
      const json_obj_t* o = v->data.object;
      for (uint32_t i = 0; i < o->count; ++i)
        s += (i ? "," : "") + std::string(o->names[i]) + ":" + describe(o->values[i]);
      return s + "}";
    }
  }
  return "?";
}

// Parses text (as bytes, NUL added, ending at a guard page) and describes the result;
// "" when the parse fails. Every accepted tree is also checked record by record.
std::string parse(const std::string& text) {
  HugeSpan buf(text.size() + 1, HugeSpan::Kind::kSparse);
  Tree t(dyx_json_parse_string(buf.put_text_back(text.data(), text.size())));
  if (!t.v) return "";
  check_tree(t.v);
  return describe(t.v);
}

std::string nested(int depth, const std::string& inner) {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(Json, RecordLayout) {
  EXPECT_EQ(sizeof(json_type_t), 4u);
  EXPECT_EQ(json_type_t(-1) < 0, true);
  EXPECT_EQ(JSON_NULL, 1);
  EXPECT_EQ(JSON_STRING, 2);
  EXPECT_EQ(JSON_NUMBER, 3);
  EXPECT_EQ(JSON_OBJ, 4);
  EXPECT_EQ(JSON_ARRAY, 5);
  EXPECT_EQ(JSON_BOOL, 6);

  EXPECT_EQ(offsetof(json_value_t, parent), 0u);
  EXPECT_EQ(offsetof(json_value_t, type), 8u);
  EXPECT_EQ(offsetof(json_value_t, data), 16u);
  EXPECT_EQ(sizeof(json_value_t::data), 8u);
  EXPECT_EQ(offsetof(json_value_t, string_length), 24u);
  EXPECT_EQ(sizeof(json_value_t), 32u);
  EXPECT_EQ(sizeof(json_value_t{}.data.boolean), 4u);

  EXPECT_EQ(offsetof(json_obj_t, owner), 0u);
  EXPECT_EQ(offsetof(json_obj_t, values), 8u);
  EXPECT_EQ(offsetof(json_obj_t, hashes), 16u);
  EXPECT_EQ(offsetof(json_obj_t, names), 24u);
  EXPECT_EQ(offsetof(json_obj_t, slots), 32u);
  EXPECT_EQ(offsetof(json_obj_t, count), 40u);
  EXPECT_EQ(offsetof(json_obj_t, capacity), 44u);
  EXPECT_EQ(offsetof(json_obj_t, slot_count), 48u);
  EXPECT_EQ(sizeof(json_obj_t), 56u);

  EXPECT_EQ(offsetof(json_array_t, owner), 0u);
  EXPECT_EQ(offsetof(json_array_t, items), 8u);
  EXPECT_EQ(offsetof(json_array_t, count), 16u);
  EXPECT_EQ(offsetof(json_array_t, capacity), 20u);
  EXPECT_EQ(sizeof(json_array_t), 24u);
}

TEST(Json, AcceptedAndRefusedTexts) {
  const std::string kRefused;
  const std::string one = hex(1.0), two = hex(2.0);
  struct Case {
    std::string text, want;
  } cases[] = {
      // Numbers.
      {"0", hex(0.0)},
      {"-0", hex(-0.0)},
      {"0.5", hex(0.5)},
      {"-0.5", hex(-0.5)},
      {"10", hex(10.0)},
      {"1e5", hex(1e5)},
      {"1E+5", hex(1e5)},
      {"2.5e-3", hex(2.5e-3)},
      {"-12.75e1", hex(-127.5)},
      {"123456789012345", hex(123456789012345.0)},
      {"9007199254740993", hex(9007199254740992.0)},  // rounds to even
      {"0.1", hex(0.1)},
      {"-0.30000000000000004", hex(-0.30000000000000004)},
      {"5e-324", hex(4.9406564584124654e-324)},  // underflow to a subnormal: kept
      {"1e-400", hex(strtod("1e-400", nullptr))},
      {"1.7976931348623157e308", hex(1.7976931348623157e308)},
      {"1e22", hex(1e22)},
      {"1e23", hex(1e23)},
      {"5.", hex(5.0)},
      {"1.e3", hex(1000.0)},
      {"-.5", hex(-0.5)},
      {"-", hex(0.0)},  // strtod reads nothing: the number 0
      {"-x", hex(0.0)},
      {"0x", hex(0.0)},  // the x follows the number
      {"1.5x", hex(1.5)},
      {"[-2.]", "[" + hex(-2.0) + "]"},
      {"01", kRefused},
      {"-01", kRefused},
      {"00", kRefused},
      {"0e5", kRefused},
      {"-0e1", kRefused},
      {"0E+1", kRefused},
      {".5", kRefused},
      {"+1", kRefused},
      {"0x10", kRefused},
      {"-0x10", kRefused},
      {"0x1p3", kRefused},
      {"NaN", kRefused},
      {"-nan", kRefused},
      {"-inf", kRefused},
      {"-infinity", kRefused},
      {"1e400", kRefused},
      {"-1e400", kRefused},
      {"1.7976931348623159e308", kRefused},
      {"[-]", kRefused},
      // Literals; the byte after one is not looked at.
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"truex", "true"},
      {"nullnull", "null"},
      {"[truex]", kRefused},
      {"nul", kRefused},
      {"tru", kRefused},
      {"fals", kRefused},
      {"True", kRefused},
      // Strings and escapes.
      {"\"\"", "\"\""},
      {"\"a\\/b\"", "\"a/b\""},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\"\\/\b\f\n\r\t\""},
      {"\"\xC3\xA9\x7F\xFF\"", "\"\xC3\xA9\x7F\xFF\""},
      {"\"\\u0041\"", kRefused},
      {"\"\\x41\"", kRefused},
      {"\"\\a\"", kRefused},
      {"\"\\'\"", kRefused},
      {"\"a\tb\"", kRefused},
      {"\"a\x1f\"", kRefused},
      {"\"abc", kRefused},
      {"\"abc\\", kRefused},
      {"\"abc\\\"", kRefused},
      {"\"", kRefused},
      // Containers, commas, colons.
      {"[]", "[]"},
      {"{}", "{}"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"[1,2,]", "[" + one + "," + two + "]"},
      {"[1 , 2 ]", "[" + one + "," + two + "]"},
      {"{\"a\":1,}", "{a:" + one + "}"},
      {"{ \"a\" : 1 , \"b\" : [ ] , }", "{a:" + one + ",b:[]}"},
      {"[[],{},\"\",null]", "[[],{},\"\",null]"},
      {"[1,,2]", kRefused},
      {"[,]", kRefused},
      {"{,}", kRefused},
      {"[1 2]", kRefused},
      {"[1;2]", kRefused},
      {"{\"a\" 1}", kRefused},
      {"{\"a\":1 \"b\":2}", kRefused},
      {"{\"a\"}", kRefused},
      {"{\"a\":}", kRefused},
      {"{1:2}", kRefused},
      {"{a:2}", kRefused},
      {"[", kRefused},
      {"{", kRefused},
      {"[1", kRefused},
      {"[1,", kRefused},
      {"{\"a\":1", kRefused},
      {"{\"a\":1,", kRefused},
      {"{\"a\":1, ", kRefused},
      {"[1}", kRefused},
      {"{\"a\":1]", kRefused},
      {"]", kRefused},
      // Duplicate names fail the whole parse, at any depth.
      {"{\"a\":1,\"a\":1}", kRefused},
      {"{\"a\":1,\"b\":{},\"a\":[]}", kRefused},
      {"[{\"x\":{\"a\":1,\"a\":2}}]", kRefused},
      {"{\"a\":{\"a\":1},\"b\":{\"a\":2}}", "{a:{a:" + one + "},b:{a:" + two + "}}"},
      {"{\"\":1,\"\\/\":2}", "{:" + one + ",/:" + two + "}"},
      {"{\"/\":1,\"\\/\":2}", kRefused},  // the same name once decoded
      // Byte-order mark, white space, trailing bytes.
      {"\xEF\xBB\xBF[1]", "[" + one + "]"},
      {"\xEF\xBB\xBF", kRefused},
      {"\xEF\xBB[1]", kRefused},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[1]", kRefused},
      {" \t\n\v\f\r[1]", "[" + one + "]"},
      {"[\v1\f,\r2\n]", "[" + one + "," + two + "]"},
      {"\x1c[1]", kRefused},
      {"\xA0[1]", kRefused},
      {"{}xyz", "{}"},
      {"[1]]", "[" + one + "]"},
      {"1 2", one},
      {"{} \xff", "{}"},
      {"", kRefused},
      {" \n\t", kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.text;
}

// The short decimal numbers that skip strtod give its bits exactly, also in the
// directed rounding modes.
TEST(Json, NumbersMatchStrtod) {
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    std::string t = (rng() & 1) ? "-" : "";
    const int whole = int(rng() % 10), fraction = int(rng() % 10);
    t += whole ? char('1' + rng() % 9) : '0';
    for (int d = 1; d < whole; ++d) t += char('0' + rng() % 10);
    if (fraction) t += '.';
    for (int d = 0; d < fraction; ++d) t += char('0' + rng() % 10);
    if (rng() % 2 && (whole || fraction)) t += (rng() % 2 ? "e" : "E") + std::to_string(int(rng() % 61) - 30);
    texts.push_back(t);
  }
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  for (int mode : modes) {
    fesetround(mode);
    for (const auto& t : texts) {
      const double want = strtod(t.c_str(), nullptr);
      json_value_t* v = dyx_json_parse_string(t.c_str());
      ASSERT_NE(v, nullptr) << t;
      EXPECT_EQ(bits(v->data.number), bits(want)) << t << " mode " << mode;
      dyx_json_value_free(v);
    }
  }
  fesetround(FE_TONEAREST);
}

TEST(Json, Nesting) {
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {nested(2048, "1"), true},
      {nested(2049, "1"), false},
      {nested(2049, ""), true},
      {nested(2050, ""), false},
      {std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    Tree t(dyx_json_parse_string(c.text.c_str()));
    EXPECT_EQ(t.v != nullptr, c.accepted) << c.text.size();
    if (t.v) check_tree(t.v);
  }
  // Objects count the same way.
  std::string open, close;
  for (int d = 0; d < 2048; ++d) open += "{\"a\":", close += "}";
  Tree deep(dyx_json_parse_string((open + "1" + close).c_str()));
  ASSERT_NE(deep.v, nullptr);
  EXPECT_EQ(check_tree(deep.v), 2049u);
  Tree deeper(dyx_json_parse_string((open + "{\"a\":1}" + close).c_str()));
  EXPECT_EQ(deeper.v, nullptr);
  Tree empty_inner(dyx_json_parse_string((open + "{}" + close).c_str()));
  EXPECT_NE(empty_inner.v, nullptr);
}

TEST(Json, Records) {
  Tree obj(dyx_json_parse_string("{}"));
  ASSERT_NE(obj.v, nullptr);
  const json_obj_t* o = obj.v->data.object;
  EXPECT_EQ(obj.v->type, JSON_OBJ);
  EXPECT_EQ(o->owner, obj.v);
  EXPECT_EQ(o->count | o->capacity | o->slot_count, 0u);
  EXPECT_TRUE(!o->values && !o->hashes && !o->names && !o->slots);

  Tree arr(dyx_json_parse_string("[]"));
  ASSERT_NE(arr.v, nullptr);
  EXPECT_EQ(arr.v->type, JSON_ARRAY);
  EXPECT_EQ(arr.v->data.array->count | arr.v->data.array->capacity, 0u);
  EXPECT_EQ(arr.v->data.array->items, nullptr);

  // An array closes at its exact size, also past the first block of 16.
  for (int n : {2, 16, 17, 33}) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + ",";
    Tree t(dyx_json_parse_string((text + "]").c_str()));
    ASSERT_NE(t.v, nullptr);
    const json_array_t* a = t.v->data.array;
    EXPECT_EQ(a->count, uint32_t(n));
    EXPECT_EQ(a->capacity, uint32_t(n));
    EXPECT_EQ(bits(a->items[n - 1]->data.number), bits(double(n - 1)));
  }

  // Document order, lookup by name, parents, string lengths.
  Tree t(dyx_json_parse_string("{\"b\":1,\"a\":\"x\\ty\",\"\":[true,null],\"abc\":{}}"));
  ASSERT_NE(t.v, nullptr);
  EXPECT_EQ(check_tree(t.v), 7u);
  o = t.v->data.object;
  EXPECT_STREQ(dyx_json_obj_get_name(o, 0), "b");
  EXPECT_STREQ(dyx_json_obj_get_name(o, 1), "a");
  EXPECT_STREQ(dyx_json_obj_get_name(o, 2), "");
  EXPECT_STREQ(dyx_json_obj_get_name(o, 3), "abc");
  EXPECT_EQ(dyx_json_obj_get_name(o, 4), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value_at(o, 4), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value_at(o, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value_at(o, 1), o->values[1]);
  const json_value_t* a = dyx_json_obj_get_value(o, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, JSON_STRING);
  EXPECT_EQ(a->string_length, 3u);
  EXPECT_STREQ(a->data.string, "x\ty");
  EXPECT_EQ(a->parent, t.v);
  EXPECT_EQ(dyx_json_obj_get_value(o, "ab"), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value(o, "abcd"), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value(o, "B"), nullptr);
  EXPECT_EQ(o->hashes[2], 5381u);
  EXPECT_EQ(o->hashes[3], 193485963u);
  EXPECT_EQ(dyx_json_obj_has_value_of_type(o, "b", JSON_NUMBER), 1);
  EXPECT_EQ(dyx_json_obj_has_value_of_type(o, "b", JSON_STRING), 0);
  EXPECT_EQ(dyx_json_obj_has_value_of_type(o, "zz", JSON_NUMBER), 0);
  EXPECT_EQ(dyx_json_obj_has_value_of_type(o, "abc", JSON_OBJ), 1);
  const json_array_t* inner = dyx_json_obj_get_value(o, "")->data.array;
  EXPECT_EQ(dyx_json_array_get_value(inner, 1)->type, JSON_NULL);
  EXPECT_EQ(dyx_json_array_get_value(inner, 2), nullptr);
  EXPECT_EQ(dyx_json_array_get_value(inner, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(inner->owner->parent, t.v);

  // Null records.
  EXPECT_EQ(dyx_json_parse_string(nullptr), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value(nullptr, "a"), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value(obj.v->data.object, "a"), nullptr);
  EXPECT_EQ(dyx_json_obj_get_name(nullptr, 0), nullptr);
  EXPECT_EQ(dyx_json_obj_get_value_at(nullptr, 0), nullptr);
  EXPECT_EQ(dyx_json_obj_has_value_of_type(nullptr, "a", JSON_NULL), 0);
  EXPECT_EQ(dyx_json_array_get_value(nullptr, 0), nullptr);
  dyx_json_value_free(nullptr);

  // The init functions.
  for (json_value_t* v : {json_value_init_obj(), json_value_init_array()}) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parent, nullptr);
    if (v->type == JSON_OBJ) {
      EXPECT_EQ(v->data.object->owner, v);
      EXPECT_EQ(v->data.object->count | v->data.object->slot_count, 0u);
    } else {
      EXPECT_EQ(v->type, JSON_ARRAY);
      EXPECT_EQ(v->data.array->owner, v);
      EXPECT_EQ(v->data.array->items, nullptr);
    }
    dyx_json_value_free(v);
  }
}

// Slot counts double from 16 as members arrive, with capacity slot_count * 7 / 10;
// the table holds every member where inserting them in index order into a fresh
// table of that size puts them.
TEST(Json, ObjectGrowth) {
  const uint32_t kCapacities[] = {11, 22, 44, 89, 179, 358, 716, 1433, 2867};
  std::string text = "{";
  uint32_t step = 0;
  for (uint32_t n = 1; n <= 2000; ++n) {
    text += (n > 1 ? ",\"k" : "\"k") + std::to_string(n * 7919u % 100003u) + "\":" + std::to_string(n);
    Tree t(dyx_json_parse_string((text + "}").c_str()));
    ASSERT_NE(t.v, nullptr);
    const json_obj_t* o = t.v->data.object;
    while (kCapacities[step] < n) ++step;
    ASSERT_EQ(o->count, n);
    ASSERT_EQ(o->slot_count, 16u << step) << n;
    ASSERT_EQ(o->capacity, kCapacities[step]);
    if (n == 1 || n == 11 || n == 12 || n == 89 || n == 90 || n == 1433 || n == 2000) {
      std::vector<uint32_t> model(o->slot_count, 0xFFFFFFFFu);
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t h = 5381;
        for (const char* c = o->names[i]; *c; ++c) h = h * 33 + uint8_t(*c);
        EXPECT_EQ(o->hashes[i], h);
        uint32_t s = uint32_t(h) & (o->slot_count - 1);
        while (model[s] != 0xFFFFFFFFu) s = (s + 1) & (o->slot_count - 1);
        model[s] = i;
      }
      EXPECT_EQ(std::vector<uint32_t>(o->slots, o->slots + o->slot_count), model) << n;
      check_tree(t.v);
    }
  }
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/dyx_json_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (!bytes.empty()) {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

TEST(Json, Files) {
  struct Case {
    std::string bytes, want;
  } cases[] = {
      {"", ""},
      {"[", ""},
      {std::string("[1]\0xyz{", 8), "[" + hex(1.0) + "]"},
      {"\xEF\xBB\xBF{\"a\":true}\n", "{a:true}"},
      {" \n", ""},
      {"\"s\"", "\"s\""},
  };
  for (const auto& c : cases) {
    TempFile f(c.bytes);
    Tree t(dyx_json_parse_file(f.path()));
    EXPECT_EQ(t.v ? describe(t.v) : "", c.want) << c.bytes;
  }
  EXPECT_EQ(dyx_json_parse_file("/nonexistent/dyx_json.json"), nullptr);
  EXPECT_EQ(dyx_json_parse_file("/tmp"), nullptr);
  EXPECT_EQ(dyx_json_parse_file(nullptr), nullptr);
}

// A file of 2^32 - 1 bytes or more is refused from its size, without reading it.
TEST(Json, FileOfFourGigabytes) {
  for (off_t size : {off_t(0xFFFFFFFFu), off_t(1) << 33}) {
    TempFile f("");
    ASSERT_EQ(truncate(f.path(), size), 0);
    EXPECT_EQ(dyx_json_parse_file(f.path()), nullptr);
  }
}

// A text of 2^32 - 1 bytes or more: a chunk of memory mapped again and again, then a
// last chunk that ends the text, then an inaccessible page.
class HugeText {
 public:
  static constexpr size_t kChunk = size_t(1) << 21;
  static constexpr size_t kChunks = 2048;  // 2^32 bytes before the last chunk

  // first opens the text, every middle byte is fill, and last ends it (its NUL is
  // added).
  HugeText(const std::string& first, char fill, const std::string& last) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    span_ = kChunk * (kChunks + 1) + page;
    base_ = static_cast<char*>(mmap(nullptr, span_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    std::string head = first + std::string(kChunk - first.size(), fill);
    std::string body(kChunk, fill);
    std::string tail = last + '\0';
    tail += std::string(kChunk - tail.size(), fill);
    for (size_t i = 0; i <= kChunks; ++i) {
      const std::string& bytes = i == 0 ? head : i == kChunks ? tail : body;
      if (i == 0 || i == 1 || i == kChunks) fds_.push_back(chunk_file(bytes));
      const int fd = fds_[i == 0 ? 0 : i == kChunks ? 2 : 1];
      void* at = mmap(base_ + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0);
      EXPECT_EQ(at, base_ + i * kChunk);
    }
    EXPECT_EQ(strlen(base_ + kChunks * kChunk), last.size());
  }
  ~HugeText() {
    munmap(base_, span_);
    for (int fd : fds_) close(fd);
  }
  const char* text() const { return base_; }

 private:
  static int chunk_file(const std::string& bytes) {
    const int fd = memfd_create("dyx_json_text", 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    return fd;
  }
  char* base_ = nullptr;
  size_t span_ = 0;
  std::vector<int> fds_;
};

// A short value followed by 2^32 bytes of white space; the length is taken before
// anything else, so this covers string tokens of that length too.
TEST(Json, TextOfFourGigabytes) {
  HugeText h("{}", ' ', "");
  EXPECT_EQ(dyx_json_parse_string(h.text()), nullptr);
}

// Every allocation of a parse fails in turn: the parse gives null and leaves
// nothing allocated. The text reaches each kind of block: values, strings, names,
// object tables and their growth, array blocks and the pending stack past its
// first segment.
TEST(Json, AllocationFailures) {
  std::string text = "{\"a\":[1,\"s\",{\"b\":null},[]],\"c\":{},\"d\":[true,[2]],\"e\":{";
  for (int i = 0; i < 12; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  text += "},\"f\":[";
  for (int i = 0; i < 130; ++i) text += (i ? "," : "") + std::to_string(i);
  text += "]}";
  const long calls = alloc_hook::check_each_failure([&] { return dyx_json_parse_string(text.c_str()); },
                                                    dyx_json_value_free);
  EXPECT_GT(calls, 190);

  // A file: the C library may get by without a block of its own that it could not
  // have (its stream buffer), so the read may still succeed; it must then give the
  // whole tree, and nothing may stay allocated either way.
  TempFile f(text);
  long made;
  {
    alloc_hook::Scope scope;
    dyx_json_value_free(dyx_json_parse_file(f.path()));
    made = alloc_hook::calls;
  }
  EXPECT_GT(made, calls);
  for (long n = 0; n < made; ++n) {
    alloc_hook::Scope scope(n);
    json_value_t* v = dyx_json_parse_file(f.path());
    if (v) {
      EXPECT_EQ(v->data.object->count, 5u);
      EXPECT_EQ(dyx_json_obj_get_value(v->data.object, "f")->data.array->count, 130u);
      dyx_json_value_free(v);
    }
    EXPECT_EQ(alloc_hook::live, 0) << n;
  }
  EXPECT_EQ(alloc_hook::check_each_failure(json_value_init_obj, dyx_json_value_free), 2);
  EXPECT_EQ(alloc_hook::check_each_failure(json_value_init_array, dyx_json_value_free), 2);
}

// How the corpus files fare where this reader's rules and the suite's expectation
// differ (y_ accepted, n_ refused), with the rule that decides.
const std::map<std::string, const char*> kCorpusExceptions = {
    {"n_array_comma_after_close.json", "trailing bytes are ignored"},
    {"n_array_extra_close.json", "trailing bytes are ignored"},
    {"n_multidigit_number_then_00.json", "trailing bytes are ignored"},
    {"n_object_trailing_comment.json", "trailing bytes are ignored"},
    {"n_object_trailing_comment_open.json", "trailing bytes are ignored"},
    {"n_object_trailing_comment_slash_open.json", "trailing bytes are ignored"},
    {"n_object_trailing_comment_slash_open_incomplete.json", "trailing bytes are ignored"},
    {"n_object_with_trailing_garbage.json", "trailing bytes are ignored"},
    {"n_string_with_trailing_garbage.json", "trailing bytes are ignored"},
    {"n_structure_array_trailing_garbage.json", "trailing bytes are ignored"},
    {"n_structure_array_with_extra_array_close.json", "trailing bytes are ignored"},
    {"n_structure_close_unopened_array.json", "trailing bytes are ignored"},
    {"n_structure_double_array.json", "trailing bytes are ignored"},
    {"n_structure_number_with_trailing_garbage.json", "trailing bytes are ignored"},
    {"n_structure_object_followed_by_closing_object.json", "trailing bytes are ignored"},
    {"n_structure_object_with_trailing_garbage.json", "trailing bytes are ignored"},
    {"n_structure_trailing_#.json", "trailing bytes are ignored"},
    {"n_array_extra_comma.json", "a trailing comma is accepted"},
    {"n_array_number_and_comma.json", "a trailing comma is accepted"},
    {"n_object_trailing_comma.json", "a trailing comma is accepted"},
    {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json",
     "a trailing comma is accepted; string bytes are not checked as UTF-8"},
    {"n_number_-2..json", "numbers are what strtod reads: 2."},
    {"n_number_0.e1.json", "numbers are what strtod reads: 0.e1"},
    {"n_number_2.e+3.json", "numbers are what strtod reads: 2.e+3"},
    {"n_number_2.e-3.json", "numbers are what strtod reads: 2.e-3"},
    {"n_number_2.e3.json", "numbers are what strtod reads: 2.e3"},
    {"n_number_neg_real_without_int_part.json", "numbers are what strtod reads: -.123"},
    {"n_number_real_without_fractional_part.json", "numbers are what strtod reads: 1."},
    {"n_structure_whitespace_formfeed.json", "white space is the locale's: form feed"},
    {"y_number_0e+1.json", "a leading 0 must be followed by a full stop"},
    {"y_number_0e1.json", "a leading 0 must be followed by a full stop"},
    {"y_object_duplicated_key.json", "duplicate names are refused"},
    {"y_object_duplicated_key_and_value.json", "duplicate names are refused"},
    {"y_object_escaped_null_in_key.json", "\\u escapes are refused"},
    {"y_object_string_unicode.json", "\\u escapes are refused"},
    {"y_string_1_2_3_bytes_UTF-8_sequences.json", "\\u escapes are refused"},
    {"y_string_accepted_surrogate_pair.json", "\\u escapes are refused"},
    {"y_string_accepted_surrogate_pairs.json", "\\u escapes are refused"},
    {"y_string_escaped_control_character.json", "\\u escapes are refused"},
    {"y_string_escaped_noncharacter.json", "\\u escapes are refused"},
    {"y_string_last_surrogates_1_and_2.json", "\\u escapes are refused"},
    {"y_string_nbsp_uescaped.json", "\\u escapes are refused"},
    {"y_string_null_escape.json", "\\u escapes are refused"},
    {"y_string_one-byte-utf-8.json", "\\u escapes are refused"},
    {"y_string_surrogates_U+1D11E_MUSICAL_SYMBOL_G_CLEF.json", "\\u escapes are refused"},
    {"y_string_three-byte-utf-8.json", "\\u escapes are refused"},
    {"y_string_two-byte-utf-8.json", "\\u escapes are refused"},
    {"y_string_uEscape.json", "\\u escapes are refused"},
    {"y_string_uescaped_newline.json", "\\u escapes are refused"},
    {"y_string_unicode.json", "\\u escapes are refused"},
    {"y_string_unicodeEscapedBackslash.json", "\\u escapes are refused"},
    {"y_string_unicode_U+10FFFE_nonchar.json", "\\u escapes are refused"},
    {"y_string_unicode_U+1FFFE_nonchar.json", "\\u escapes are refused"},
    {"y_string_unicode_U+200B_ZERO_WIDTH_SPACE.json", "\\u escapes are refused"},
    {"y_string_unicode_U+2064_invisible_plus.json", "\\u escapes are refused"},
    {"y_string_unicode_U+FDD0_nonchar.json", "\\u escapes are refused"},
    {"y_string_unicode_U+FFFE_nonchar.json", "\\u escapes are refused"},
    {"y_string_unicode_escaped_double_quote.json", "\\u escapes are refused"},
};

TEST(Json, Corpus) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_EQ(files.size(), 318u);
  size_t exceptions = 0;
  for (const auto& name : files) {
    const std::string path = corpus_dir() + name;
    const std::string bytes = read_file(path);
    HugeSpan buf(bytes.size() + 1, HugeSpan::Kind::kSparse);
    Tree from_text(dyx_json_parse_string(buf.put_text_back(bytes.data(), bytes.size())));
    Tree from_file(dyx_json_parse_file(path.c_str()));
    // The file parses as its text up to the first NUL byte; an empty file gives null.
    EXPECT_EQ(from_file.v != nullptr, from_text.v != nullptr && !bytes.empty()) << name;
    if (from_text.v) check_tree(from_text.v);
    if (from_text.v && from_file.v) {
      EXPECT_EQ(describe(from_text.v), describe(from_file.v)) << name;
    }
    if (name[0] == 'i') continue;
    const bool expected = name[0] == 'y';
    const auto e = kCorpusExceptions.find(name);
    if (e != kCorpusExceptions.end()) {
      ++exceptions;
      EXPECT_NE(from_text.v != nullptr, expected) << name << " no longer decided by: " << e->second;
    } else {
      EXPECT_EQ(from_text.v != nullptr, expected) << name;
    }
  }
  EXPECT_EQ(exceptions, kCorpusExceptions.size());
}

// Every corpus file cut at every length parses or is refused, reading nothing past
// the cut. Past 4 KiB (two files of deep nesting, refused alike from there on) every
// 997th length.
TEST(Json, CorpusCutAtEveryLength) {
  for (const auto& name : corpus_files()) {
    const std::string bytes = read_file(corpus_dir() + name);
    HugeSpan buf(bytes.size() + 1, HugeSpan::Kind::kSparse);
    for (size_t n = 0; n <= bytes.size(); n += n < 4096 ? 1 : 997) {
      Tree t(dyx_json_parse_string(buf.put_text_back(bytes.data(), n)));
      if (t.v) check_tree(t.v);
    }
  }
}

}  // namespace
