#include "vision/npy.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace quorvel {
namespace {

// An NPY file of the given version, header dict and raw data bytes.
std::string npy(int version, const std::string& dict, const std::string& data) {
  std::string header = dict;
  const std::size_t prefix = version == 1 ? 10 : 12;
  while ((prefix + header.size() + 1) % 64 != 0) header.push_back(' ');
  header.push_back('\n');
  std::string out("\x93NUMPY", 6);
  out.push_back(static_cast<char>(version));
  out.push_back('\0');
  const std::size_t n = header.size();
  out.push_back(static_cast<char>(n & 0xff));
  out.push_back(static_cast<char>((n >> 8) & 0xff));
  if (version != 1) {
    out.push_back('\0');
    out.push_back('\0');
  }
  return out + header + data;
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(Npy, ReadsEveryVersionOrderAndElementType) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::size_t> shape;
    std::vector<double> values;
  };
  const std::string f4_one_half = bytes_of({0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf});  // 1.0f, -0.5f little-endian
  const Case cases[] = {
      {"v1 <f4",
       npy(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (1, 2), }", f4_one_half),
       {1, 2},
       {1.0, -0.5}},
      {"v2 <f4",
       npy(2, "{'descr': '<f4', 'fortran_order': False, 'shape': (2,), }", f4_one_half),
       {2},
       {1.0, -0.5}},
      {"v3 <f4 double quotes",
       npy(3, "{\"descr\": \"<f4\", \"fortran_order\": False, \"shape\": (2, 1)}", f4_one_half),
       {2, 1},
       {1.0, -0.5}},
      {"v1 >f8",
       npy(1, "{'descr': '>f8', 'fortran_order': False, 'shape': (1,), }",
           bytes_of({0xc0, 0x04, 0, 0, 0, 0, 0, 0})),
       {1},
       {-2.5}},
      {"v1 >f4",
       npy(1, "{'descr': '>f4', 'fortran_order': False, 'shape': (), }", bytes_of({0x40, 0x40, 0, 0})),
       {},
       {3.0}},
      {"v1 <i2",
       npy(1, "{'shape': (2,), 'fortran_order': False, 'descr': '<i2'}", bytes_of({0xff, 0xff, 0x00, 0x80})),
       {2},
       {-1.0, -32768.0}},
      {"v1 >i4",
       npy(1, "{'descr': '>i4', 'fortran_order': False, 'shape': (1,), }",
           bytes_of({0xff, 0xff, 0xff, 0xfe})),
       {1},
       {-2.0}},
      {"v1 <u2",
       npy(1, "{'descr': '<u2', 'fortran_order': False, 'shape': (1,), }", bytes_of({0xff, 0xff})),
       {1},
       {65535.0}},
      {"v1 |u1",
       npy(1, "{'descr': '|u1', 'fortran_order': False, 'shape': (3,), }", bytes_of({0, 7, 255})),
       {3},
       {0, 7, 255}},
      {"v1 |i1",
       npy(1, "{'descr': '|i1', 'fortran_order': False, 'shape': (2,), }", bytes_of({0x80, 0x7f})),
       {2},
       {-128, 127}},
      {"v1 <i8",
       npy(1, "{'descr': '<i8', 'fortran_order': False, 'shape': (1,), }",
           bytes_of({0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})),
       {1},
       {-2.0}},
      {"v1 >u8",
       npy(1, "{'descr': '>u8', 'fortran_order': False, 'shape': (1,), }",
           bytes_of({0, 0, 0, 0, 0, 0, 1, 0})),
       {1},
       {256.0}},
      {"empty", npy(1, "{'descr': '<f8', 'fortran_order': False, 'shape': (0, 48), }", ""), {0, 48}, {}},
  };
  for (const Case& c : cases) {
    const NpyArray a = read_npy(c.file);
    EXPECT_EQ(a.shape, c.shape) << c.name;
    EXPECT_EQ(a.values, c.values) << c.name;
  }
}

TEST(Npy, RejectsWithAClearError) {
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  const std::string good =
      npy(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (1, 2), }", std::string(8, '\0'));
  const Case cases[] = {
      {"empty", "", "not an NPY file"},
      {"magic", "\x93NUMPZ" + good.substr(6), "not an NPY file"},
      {"version 4", good.substr(0, 6) + "\x04" + good.substr(7), "unsupported format version 4"},
      {"truncated header", good.substr(0, 40), "truncated header"},
      {"truncated data", good.substr(0, good.size() - 1), "truncated data"},
      {"trailing data", good + "x", "unexpected bytes after the data"},
      {"fortran", npy(1, "{'descr': '<f4', 'fortran_order': True, 'shape': (1, 2), }", std::string(8, '\0')),
       "Fortran"},
      {"complex", npy(1, "{'descr': '<c8', 'fortran_order': False, 'shape': (1,), }", std::string(8, '\0')),
       "element type"},
      {"object", npy(1, "{'descr': '|O', 'fortran_order': False, 'shape': (1,), }", std::string(8, '\0')),
       "element type"},
      {"half", npy(1, "{'descr': '<f2', 'fortran_order': False, 'shape': (1,), }", std::string(2, '\0')),
       "element type"},
      {"structured",
       npy(1, "{'descr': [('a', '<f4')], 'fortran_order': False, 'shape': (1,), }", std::string(4, '\0')),
       "expected a string"},
      {"missing shape", npy(1, "{'descr': '<f4', 'fortran_order': False, }", ""), "lacks"},
      {"unknown key",
       npy(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (1,), 'x': 1}", std::string(4, '\0')),
       "unexpected header key"},
      {"huge shape",
       npy(1, "{'descr': '<f8', 'fortran_order': False, 'shape': (1099511627776, 1099511627776), }", ""),
       "shape too large"},
      {"negative shape", npy(1, "{'descr': '<f8', 'fortran_order': False, 'shape': (-1,), }", ""), "shape"},
      {"nan",
       npy(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (1,), }", bytes_of({0, 0, 0xc0, 0x7f})),
       "not finite"},
      {"unterminated", npy(1, "{'descr': '<f4", ""), "unterminated"},
  };
  for (const Case& c : cases) {
    try {
      (void)read_npy(c.file);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const NpyError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Npy, WritesTheShippedFormAndReadsItBack) {
  Matrix m(32, 48);
  for (std::size_t i = 0; i < m.values.size(); ++i)
    m.values[i] = static_cast<double>(static_cast<float>(i) / 7.0f);
  const std::string file = write_npy_f4(m);
  EXPECT_EQ(file.size(), 6272u);
  EXPECT_EQ(file[127], '\n');
  EXPECT_EQ(npy_matrix(read_npy(file)), m);
  EXPECT_THROW(npy_matrix(read_npy(npy(1, "{'descr': '<f4', 'fortran_order': False, 'shape': (2,), }",
                                       std::string(8, '\0')))),
               NpyError);
}

}  // namespace
}  // namespace quorvel
