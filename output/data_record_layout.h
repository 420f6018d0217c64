// The data file's record field by field: the one description its writer (buildDataRecord)
// and every reader of it (the check, the exports, the plots) share, so an offset can never
// differ between them. docs/FORMATS.md shows the record byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvo {

constexpr int kDataRecordSize = 82;  // 80 characters of fields, then CR LF
constexpr int kDataRecordText = 80;

enum class RecordFieldKind {
  Text,    // left-aligned, padded with blanks or cut to the width
  Number,  // right-aligned, blanks in front; asterisks when the value does not fit
};

struct RecordField {
  const char* name;  // as in the header of an export
  int offset, width;
  const char* tmpl;  // the template the writer formats the field with
  RecordFieldKind kind;
};

// The fields in record order.
enum class RecordFieldId {
  Name,
  Note,
  X,
  Y,
  Z,
  Exponent,
  SpecimenAngle1,
  SpecimenAngle2,
  FoliationAzimuth,
  FoliationDip,
  LineationTrend,
  LineationPlunge,
  P1,
  P2,
  P3,
  P4,
  Precision,
};

inline constexpr std::size_t kRecordFieldCount = 17;

inline constexpr std::array<RecordField, kRecordFieldCount> kRecordFields{{
    {"name", 0, 10, "\\        \\", RecordFieldKind::Text},
    {"note", 10, 8, "\\      \\", RecordFieldKind::Text},
    {"x", 18, 6, "###.##", RecordFieldKind::Number},
    {"y", 24, 6, "###.##", RecordFieldKind::Number},
    {"z", 30, 6, "###.##", RecordFieldKind::Number},
    {"exponent", 36, 4, "####", RecordFieldKind::Number},
    {"specimen_angle_1", 40, 4, "####", RecordFieldKind::Number},
    {"specimen_angle_2", 44, 4, "####", RecordFieldKind::Number},
    {"foliation_azimuth", 48, 4, "####", RecordFieldKind::Number},
    {"foliation_dip", 52, 4, "####", RecordFieldKind::Number},
    {"lineation_trend", 56, 4, "####", RecordFieldKind::Number},
    {"lineation_plunge", 60, 4, "####", RecordFieldKind::Number},
    {"p1", 64, 3, "###", RecordFieldKind::Number},
    {"p2", 67, 3, "###", RecordFieldKind::Number},
    {"p3", 70, 3, "###", RecordFieldKind::Number},
    {"p4", 73, 3, "###", RecordFieldKind::Number},
    {"precision", 76, 4, "####", RecordFieldKind::Number},
}};

constexpr const RecordField& recordField(RecordFieldId id) {
  return kRecordFields[static_cast<std::size_t>(id)];
}

// The field's bytes in an 80- or 82-byte record, as written (blanks kept).
constexpr std::string_view recordFieldBytes(std::string_view record, const RecordField& f) {
  return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}
constexpr std::string_view recordFieldBytes(std::string_view record, RecordFieldId id) {
  return recordFieldBytes(record, recordField(id));
}

namespace detail {
// Each field starts where the one before ends, the last ends at the CR, and every template
// prints exactly its field's width.
constexpr bool recordFieldsTile() {
  int at = 0;
  for (const RecordField& f : kRecordFields) {
    if (f.offset != at || f.width <= 0) return false;
    if (std::string_view(f.tmpl).size() != static_cast<std::size_t>(f.width)) return false;
    at += f.width;
  }
  return at == kDataRecordText && kDataRecordText + 2 == kDataRecordSize;
}
}  // namespace detail
static_assert(detail::recordFieldsTile(), "the record's fields must tile its 80 characters");
static_assert(static_cast<std::size_t>(RecordFieldId::Precision) + 1 == kRecordFieldCount);

}  // namespace tarvo
