// Printing what a command found, labelled for people or as JSON.
//
// A command fills Sections of labelled Fields once; print() writes them as
// aligned "label  value unit" lines, or as one JSON document whose keys are
// the fields' keys. Stream commands print one JSON object per line with
// json_line().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinctl {

// Text as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

struct Field {
  std::string key;    // JSON key
  std::string label;  // what the value means, for people
  std::string text;   // the value for people, unit included
  std::string json;   // the value as a JSON literal
};

struct Section {
  std::string key;    // JSON key of the section; empty: fields at the top level
  std::string title;  // heading for people; empty: none
  std::vector<Field> fields;
  // Values only the box knows the meaning of: printed under "raw" (text
  // and JSON key) instead of pretending to a name.
  std::vector<Field> raw;
  std::string error;  // set when the section could not be read

  Section& number(std::string key, std::string label, std::uint64_t value,
                  std::string_view unit = {});
  Section& signed_number(std::string key, std::string label, std::int64_t value,
                         std::string_view unit = {});
  Section& text(std::string key, std::string label, std::string value);
  Section& flag(std::string key, std::string label, bool value);
  // The same into the raw group.
  Section& raw_number(std::string key, std::string label, std::uint64_t value);
  Section& raw_flag(std::string key, std::string label, bool value);
  // A list of numbers, "1 2 3" / [1,2,3]; `empty_text` when there are none.
  Section& raw_list(std::string key, std::string label, const std::vector<std::uint64_t>& values,
                    std::string_view empty_text = "none");
  // A value that may be absent ("none" / null).
  Section& optional_number(std::string key, std::string label, bool present,
                           std::uint64_t value, std::string_view unit = {});
};

// Prints the sections as one JSON object (json) or as labelled lines.
void print(const std::vector<Section>& sections, bool json);

// One JSON object per line: {"k": v, ...} from fields.
void json_line(const std::vector<Field>& fields);
// The same object as text.
std::string json_object(const std::vector<Field>& fields);

// A list of items: {"<key>": [obj, ...]} as JSON, or one line per item
// ("  " + each field's text, separated by two spaces).
void print_items(const std::string& key, const std::vector<std::vector<Field>>& items, bool json);

}  // namespace tavrinctl
