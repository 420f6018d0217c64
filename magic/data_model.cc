/*
 * Loads the MagIC data model from three JSON texts and answers lookups on it. The constructor does
 * the building: tables with their sorted columns, then one set of method codes, then each
 * vocabulary twice, as listed and in lower case. The lookups afterwards only search these members.
 * magicDataModel gives the constructor the byte arrays built into the program and keeps the one
 * resulting model.
 */
#include "magic/data_model.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tarvo {

// The files as bytes, generated at build time by magic/embed_data.cmake.
extern const unsigned char kMagicDataModelJson[];
extern const std::size_t kMagicDataModelJsonSize;
extern const unsigned char kMagicMethodCodesJson[];
extern const std::size_t kMagicMethodCodesJsonSize;
extern const unsigned char kMagicVocabulariesJson[];
extern const std::size_t kMagicVocabulariesJsonSize;

namespace {

using nlohmann::json;

// The false argument makes bad JSON come back as a discarded value instead of an exception, so
// broken text and a top level that is no object end in the same runtime_error. That error is no
// json::exception and passes the constructor's catch unchanged.
json parse(std::string_view text, const char* what) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw std::runtime_error(std::string("the MagIC ") + what + " is no JSON object");
  return doc;
}

// A key that is absent and one whose value is no string, null included, both give an empty text.
std::string stringOr(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view bytes(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

const MagicColumn* MagicTableModel::column(std::string_view name) const {
  for (const MagicColumn& c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

MagicDataModel::MagicDataModel(std::string_view dataModelJson, std::string_view methodCodesJson,
                               std::string_view vocabulariesJson) {
  // A missing key in at() or a value of the wrong kind throws json::exception; the catch below
  // turns it into the runtime_error that callers are promised.
  try {
    json model = parse(dataModelJson, "data model");
    version_ = stringOr(model, "data_model_version");
    const json& tables = model.at("tables");
    for (auto t = tables.begin(); t != tables.end(); ++t) {
      MagicTableModel table;
      table.name = t.key();
      const json& columns = t.value().at("columns");
      for (auto c = columns.begin(); c != columns.end(); ++c) {
        MagicColumn col;
        col.name = c.key();
        col.type = stringOr(c.value(), "type");
        col.unit = stringOr(c.value(), "unit");
        col.group = stringOr(c.value(), "group");
        // A column without a position gets 0 and sorts ahead of those with positive ones.
        col.position = c.value().value("position", 0);
        if (auto v = c.value().find("validations"); v != c.value().end() && v->is_array())
          for (const json& rule : *v)
            if (rule.is_string()) col.validations.push_back(rule.get<std::string>());
        col.required = std::find(col.validations.begin(), col.validations.end(), "required()") !=
                       col.validations.end();
        table.columns.push_back(std::move(col));
      }
      // nlohmann::json walks an object in key order, not in the order of the file, so the model's
      // order has to come from position. The stable sort leaves columns of equal position ordered
      // by name.
      std::stable_sort(
          table.columns.begin(), table.columns.end(),
          [](const MagicColumn& a, const MagicColumn& b) { return a.position < b.position; });
      tables_.push_back(std::move(table));
    }

    json codes = parse(methodCodesJson, "method codes");
    // The groups only serve to reach the codes: codes of different groups land in one set, and
    // entries without a "codes" member are passed over.
    for (const auto& group : codes)
      if (group.is_object() && group.contains("codes"))
        for (const json& code : group.at("codes")) {
          std::string name = code.is_object() ? stringOr(code, "code") : std::string();
          if (!name.empty()) methodCodes_.insert(std::move(name));
        }

    json vocabularies = parse(vocabulariesJson, "controlled vocabularies");
    for (auto v = vocabularies.begin(); v != vocabularies.end(); ++v) {
      std::vector<std::string> items;
      // Each vocabulary is {"label", "items": [{"item": ...}, ...]}; a bare list of strings is
      // taken as well.
      const json& list =
          v.value().is_object() && v.value().contains("items") ? v.value().at("items") : v.value();
      if (list.is_array())
        for (const json& item : list) {
          if (item.is_string())
            items.push_back(item.get<std::string>());
          else if (item.is_object() && item.contains("item") && item.at("item").is_string())
            items.push_back(item.at("item").get<std::string>());
        }
      // The lower-case copy has to be made before items is moved from below. The entry is created
      // even for an empty list.
      auto& set = foldedVocabularies_[v.key()];
      for (const std::string& item : items) set.insert(folded(item));
      vocabularies_[v.key()] = std::move(items);
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("the MagIC data model files do not parse: ") + e.what());
  }
}

const MagicTableModel* MagicDataModel::table(std::string_view name) const {
  for (const MagicTableModel& t : tables_)
    if (t.name == name) return &t;
  return nullptr;
}

bool MagicDataModel::isMethodCode(std::string_view code) const {
  return methodCodes_.find(code) != methodCodes_.end();
}

const std::vector<std::string>* MagicDataModel::vocabulary(std::string_view name) const {
  auto it = vocabularies_.find(name);
  return it == vocabularies_.end() ? nullptr : &it->second;
}

bool MagicDataModel::inVocabulary(std::string_view name, std::string_view value) const {
  auto it = foldedVocabularies_.find(name);
  // The value goes through the same folding as the stored items; changing one side alone would
  // break the match.
  return it != foldedVocabularies_.end() && it->second.count(folded(value)) > 0;
}

const MagicDataModel& magicDataModel() {
  // Built on the first call, once even if several threads arrive together. If the constructor
  // throws, the next call tries again.
  static const MagicDataModel model(bytes(kMagicDataModelJson, kMagicDataModelJsonSize),
                                    bytes(kMagicMethodCodesJson, kMagicMethodCodesJsonSize),
                                    bytes(kMagicVocabulariesJson, kMagicVocabulariesJsonSize));
  return model;
}

}  // namespace tarvo
