/*
 * Creates or migrates the lab schema and copies journal rows into it in batches, one transaction
 * each. initLab does its work in a single transaction under a lock; pushJournal wants exactly the
 * schema version this program knows, then takes table after table from the last row the journal
 * noted as acknowledged. A batch is committed in the lab first and acknowledged in the journal
 * second, so a break between the two sends rows again, and the insert skips those already there.
 * Values of text and JSON columns pass through labText and labJsonText on the way, since
 * PostgreSQL refuses bytes that are not valid in its encoding; fromLabText undoes the escaping.
 */
#include "lab/lab_push.h"

#include "lab/lab_schema.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {

// True if `s` is UTF-8 that PostgreSQL can store as text. A zero byte is valid UTF-8 but not
// allowed in a PostgreSQL text, so it is refused too.
bool validUtf8(const std::string& s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    // The length comes from the high bits of the first byte: 0xE2 >> 4 is 14, so three bytes. A
    // continuation byte such as 0x80 in first place matches no case and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    // The mask keeps the payload bits of the first byte: 0x1f, 0x0f and 0x07 for lengths 2, 3 and
    // 4. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    unsigned cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 AF would decode to 0x2F, below the 0x80 that two bytes must
    // reach), values past the end of Unicode, and surrogates.
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// Serializes `lab init` of one database: two at once would both create the tables.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(7317425001)";

struct LabMeta {
  bool ok = false;
  std::string id;
  int version = 0;
  std::string error;
};

// Also the check that the schema exists: SQLSTATE 42P01 is a missing table and 3F000 a missing
// schema, and both get the advice to run init instead of the server's message.
LabMeta readLab(PgConnection& c) {
  LabMeta m;
  PgResult r = c.exec("SELECT lab_id::text, version FROM tarvo.lab");
  if (!r.ok) {
    m.error = r.sqlstate == "42P01" || r.sqlstate == "3F000"
                  ? "no lab schema in this database (run tarvo lab init)"
                  : "reading the lab's version: " + r.error;
    return m;
  }
  if (r.rows.size() != 1 || !r.rows[0][0] || !r.rows[0][1]) {
    m.error = "tarvo.lab does not hold one row";
    return m;
  }
  m.ok = true;
  m.id = *r.rows[0][0];
  m.version = std::stoi(*r.rows[0][1]);
  return m;
}

std::string newerMessage(int version) {
  return "the lab schema is at version " + std::to_string(version) +
         ", newer than this program knows (" + std::to_string(labSchemaVersion()) +
         "); use a newer tarvo";
}

// Builds one INSERT for `rows` rows with parameters numbered straight through: two columns and two
// rows give ($1, $2), ($3, $4). The caller must supply the values row by row in column order.
// PostgreSQL allows at most 65535 parameters in a statement, so rows times columns has to stay
// within that.
std::string insertSql(const LabTable& t, std::size_t rows) {
  std::string sql = "INSERT INTO tarvo." + t.name + " (";
  for (std::size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + t.columns[i].name;
  sql += ") VALUES ";
  int p = 1;
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      sql += (i ? ", $" : "$") + std::to_string(p++);
    sql += ")";
  }
  // Without a conflict target: naming one needs the right to read the table, which an
  // instrument has not. The key is the only unique constraint.
  return sql + " ON CONFLICT DO NOTHING";
}

}  // namespace

std::string labText(const std::string& s) {
  // A text with a backslash is escaped too: then a backslash in the lab always begins an
  // escape, and the text read back is the journal's, byte for byte.
  return validUtf8(s) && s.find('\\') == std::string::npos ? s : escapeText(s);
}

// Reverses labText: a double backslash becomes one, and \x0a becomes the byte 0 * 16 + 10 = 10.
// Only lower-case hex digits count as an escape.
std::string fromLabText(const std::string& s) {
  if (s.find('\\') == std::string::npos) return s;
  std::string out;
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      // Steps over the second backslash, so that it cannot begin an escape of its own: \\x41 comes
      // back as the four characters \x41, not as "A".
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 &&
               hex(s[i + 3]) >= 0) {
      out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
      i += 3;
    } else {
      out += s[i];  // not of escapeText's making: kept as it is
    }
  }
  return out;
}

namespace {

int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// Encodes without checking: 0xE9 becomes C3 A9, and a surrogate becomes three bytes that validUtf8
// refuses, which jsonString counts on.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// The four hex digits at s[i..i+3], or -1.
long hex4(const std::string& s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    int d = hexDigit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The JSON string starting at the quote s[i]: its bytes, i then past its closing quote.
std::optional<std::string> jsonString(const std::string& s, std::size_t& i) {
  // Nothing is returned if the text ends before the closing quote or an escape is not one of
  // JSON's. Raw control characters are let through; appendJsonString escapes them when writing.
  std::string out;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        long cp = hex4(s, i + 1);
        if (cp < 0) return std::nullopt;
        // `i` stood on the u and now stands on the last hex digit; the loop's own step moves past
        // it.
        i += 4;
        long low =
            cp >= 0xd800 && cp < 0xdc00 && i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u'
                ? hex4(s, i + 3)
                : -1;
        if (low >= 0xdc00 && low < 0xe000) {
          cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          i += 6;
        }
        appendUtf8(out, static_cast<unsigned>(cp));  // a lone surrogate: labText escapes it
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char digits[] = "0123456789abcdef";
      out += "\\u00";
      out += digits[(c >> 4) & 0xf];
      out += digits[c & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string labJsonText(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] != '"') {
      out += json[i++];
      continue;
    }
    std::optional<std::string> text = jsonString(json, i);
    // A string that cannot be read makes the whole value plain escaped text; the part already
    // built in `out` is dropped.
    if (!text) return labText(json);
    appendJsonString(out, labText(*text));
  }
  // The strings are clean by now, so a failure here comes from bytes outside them.
  return validUtf8(out) ? out : labText(json);
}

// The version is the number of migrations, so a new one belongs at the end of the list: an
// insertion in the middle would shift the meaning of versions already stored in labs.
int labSchemaVersion() {
  return static_cast<int>(labMigrations().size());
}

// Everything from BEGIN to COMMIT is one transaction: a migration that fails takes the earlier
// ones of the same run back with it, and the lab stays at the version it had.
LabInit initLab(PgConnection& c) {
  LabInit out;
  auto fail = [&](const std::string& what, const PgResult& r) {
    out.error = what + ": " + r.error;
    c.exec("ROLLBACK");
    return out;
  };
  PgResult r = c.exec("BEGIN");
  if (!r.ok) return fail("begin", r);
  // The lock lasts until the transaction ends, so it has to come after BEGIN. A second init waits
  // here and then reads the version the first one left.
  if (!(r = c.exec(kInitLock)).ok) return fail("lock", r);
  if (!(r = c.exec("CREATE SCHEMA IF NOT EXISTS tarvo")).ok)
    return fail("creating schema tarvo", r);
  // The key `one` can only be true, so the table cannot hold a second row.
  r = c.exec(
      "CREATE TABLE IF NOT EXISTS tarvo.lab (lab_id uuid NOT NULL DEFAULT gen_random_uuid(), "
      "version int NOT NULL, created_at timestamptz NOT NULL DEFAULT now(), "
      "one boolean PRIMARY KEY DEFAULT true CHECK (one))");
  if (!r.ok) return fail("creating tarvo.lab", r);
  // A new lab starts at version 0, before the first migration; in an existing one the row
  // conflicts with the key and keeps its version.
  if (!(r = c.exec("INSERT INTO tarvo.lab (version) VALUES (0) ON CONFLICT DO NOTHING")).ok)
    return fail("creating tarvo.lab", r);
  if (!(r = c.exec("SELECT version FROM tarvo.lab")).ok || r.rows.empty() || !r.rows[0][0])
    return fail("reading the lab's version", r);
  out.from = out.to = std::stoi(*r.rows[0][0]);
  if (out.from > labSchemaVersion()) {
    c.exec("ROLLBACK");
    out.error = newerMessage(out.from);
    return out;
  }
  // Migration v leads from version v to v + 1: a lab at 2, with 4 known, runs entries 2 and 3.
  for (int v = out.from; v < labSchemaVersion(); ++v) {
    if (!(r = c.script(labMigrations()[static_cast<std::size_t>(v)])).ok)
      return fail("migrating to version " + std::to_string(v + 1), r);
    if (!(r = c.exec("UPDATE tarvo.lab SET version = $1", {{std::to_string(v + 1)}})).ok)
      return fail("migrating to version " + std::to_string(v + 1), r);
    out.to = v + 1;
  }
  if (!(r = c.exec("COMMIT")).ok) return fail("commit", r);
  out.ok = true;
  return out;
}

// Sends what this lab has not acknowledged and stops at the first error. Batches committed before
// the error stay in the lab and stay acknowledged, so the next push goes on from there.
PushReport pushJournal(Journal& journal, PgConnection& c, const PushOptions& o) {
  PushReport rep;
  journal.forgetReadError();  // the follower's journal stays open across pushes
  LabMeta lab = readLab(c);
  if (!lab.ok) {
    rep.error = lab.error;
    return rep;
  }
  if (lab.version > labSchemaVersion()) {
    rep.error = newerMessage(lab.version);
    return rep;
  }
  // An older schema is refused as well: migrating is left to init, and the push changes no tables.
  if (lab.version < labSchemaVersion()) {
    rep.error = "the lab schema is at version " + std::to_string(lab.version) +
                "; run tarvo lab init to bring it to version " + std::to_string(labSchemaVersion());
    return rep;
  }
  rep.lab = lab.id;
  if (!o.instrument.empty()) {
    // The name is kept once for each identity; the same name again is skipped.
    for (const std::string& instance : journal.instancesHere()) {
      PgResult r = c.exec(
          "INSERT INTO tarvo.instrument_names (instance, name) VALUES ($1, $2) "
          "ON CONFLICT DO NOTHING",
          {{instance}, {labText(o.instrument)}});
      if (!r.ok) {
        rep.error = "naming the instrument: " + r.error;
        return rep;
      }
    }
  }
  // At least 1, as a step of 0 would keep the statement loop below on the same rows for ever.
  const std::size_t perStatement = static_cast<std::size_t>(std::max(1, o.statementRows));
  for (const LabTable& t : labTables()) {
    TablePush tp{t.name, 0, 0};
    // The mark is kept by lab id and table, so one journal can feed several labs, each from its
    // own position.
    RowId after = journal.labAcknowledged(lab.id, t.name);
    for (;;) {
      std::vector<LabRow> rows = journal.labRows(t, after, std::max(1, o.batchRows));
      // Looked at before rows.empty(): otherwise a failed read that gave no rows would pass for
      // the end of the table.
      if (!journal.readError().empty()) {
        rep.error = "reading " + t.name + " from the journal: " + journal.readError();
        return rep;
      }
      if (rows.empty()) break;
      ++rep.batches;
      PgResult r = c.exec("BEGIN");
      long long inserted = 0;
      int statement = 0;
      // With 500 rows and 200 per statement this sends 200, 200 and 100. A failed BEGIN or INSERT
      // leaves r.ok false, which ends the loop and skips the COMMIT.
      for (std::size_t first = 0; r.ok && first < rows.size(); first += perStatement) {
        std::size_t n = std::min(perStatement, rows.size() - first);
        std::vector<PgParam> params;
        params.reserve(n * t.columns.size());
        for (std::size_t k = first; k < first + n; ++k)
          for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const auto& v = rows[k].values[i];
            bool blob = t.columns[i].kind == LabKind::Blob;
            // A null in the journal stays null; only values that are present are converted.
            std::optional<std::string> value = v;
            if (v && t.columns[i].kind == LabKind::Text) value = labText(*v);
            if (v && t.columns[i].kind == LabKind::Json) value = labJsonText(*v);
            params.push_back({std::move(value), blob});
          }
        r = c.exec(insertSql(t, n), params);
        // Rows skipped by ON CONFLICT are not in the server's count, so this adds up the new ones
        // only.
        if (r.ok) inserted += r.changed;
        if (r.ok && o.afterStatement) o.afterStatement(rep.batches, ++statement);
      }
      if (r.ok) r = c.exec("COMMIT");
      if (!r.ok) {
        rep.error = "sending " + t.name + " (rows after " + std::to_string(after) +
                    "): " + r.error + "; the batch is sent again at the next push";
        // On a broken connection no ROLLBACK can be sent; the server drops an open transaction
        // when its client is gone.
        if (!c.broken()) c.exec("ROLLBACK");
        return rep;
      }
      if (o.afterCommit) o.afterCommit(rep.batches);
      tp.sent += inserted;
      // If 480 of 500 rows were inserted, the other 20 were there before.
      tp.alreadyThere += static_cast<long long>(rows.size()) - inserted;
      after = rows.back().id;
      // Only after the COMMIT: noted earlier, a batch that then failed would be passed over by
      // later pushes. Since only the last row's id is noted, the rows must come in id order.
      if (!journal.acknowledge(lab.id, t.name, after)) {
        rep.error = "the lab holds " + t.name + " up to row " + std::to_string(after) +
                    " but the journal could not note it (" + journal.lastError() +
                    "); the next push skips those rows";
        return rep;
      }
    }
    rep.sent += tp.sent;
    rep.alreadyThere += tp.alreadyThere;
    rep.tables.push_back(tp);
  }
  rep.ok = true;
  return rep;
}

}  // namespace tarvo
