#include "report.h"

#include <cstdio>

namespace tavrinctl {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;  // UTF-8 passes through unchanged
        }
    }
  }
  return out + "\"";
}

namespace {

std::string with_unit(std::string value, std::string_view unit) {
  if (!unit.empty()) value += " " + std::string(unit);
  return value;
}

void print_object(const std::vector<Field>& fields) {
  std::printf("%s", json_object(fields).c_str());
}

void print_json(const std::vector<Section>& sections) {
  std::printf("{");
  bool first = true;
  for (const Section& s : sections) {
    const auto comma = [&] {
      std::printf("%s", first ? "" : ",");
      first = false;
    };
    if (s.key.empty()) {
      for (const Field& f : s.fields) {
        comma();
        std::printf("%s:%s", json_string(f.key).c_str(), f.json.c_str());
      }
      continue;
    }
    comma();
    std::printf("%s:", json_string(s.key).c_str());
    if (!s.error.empty()) {
      std::printf("{\"error\":%s}", json_string(s.error).c_str());
    } else if (s.raw.empty()) {
      print_object(s.fields);
    } else {
      std::vector<Field> all = s.fields;
      all.push_back({"raw", "", "", json_object(s.raw)});
      print_object(all);
    }
  }
  std::printf("}\n");
}

void print_text(const std::vector<Section>& sections) {
  std::size_t width = 0;
  for (const Section& s : sections) {
    for (const Field& f : s.fields) width = std::max(width, f.label.size());
    for (const Field& f : s.raw) width = std::max(width, f.label.size() + 2);
  }
  bool first = true;
  for (const Section& s : sections) {
    if (!s.title.empty()) {
      std::printf("%s%s\n", first ? "" : "\n", s.title.c_str());
    }
    first = false;
    if (!s.error.empty()) std::printf("  (not read: %s)\n", s.error.c_str());
    for (const Field& f : s.fields) {
      std::printf("  %-*s  %s\n", static_cast<int>(width), f.label.c_str(), f.text.c_str());
    }
    if (s.raw.empty()) continue;
    std::printf("  raw (the box's own values)\n");
    for (const Field& f : s.raw) {
      std::printf("    %-*s  %s\n", static_cast<int>(width - 2), f.label.c_str(), f.text.c_str());
    }
  }
}

}  // namespace

Section& Section::number(std::string k, std::string label, std::uint64_t value,
                         std::string_view unit) {
  fields.push_back({std::move(k), std::move(label), with_unit(std::to_string(value), unit),
                    std::to_string(value)});
  return *this;
}

Section& Section::signed_number(std::string k, std::string label, std::int64_t value,
                                std::string_view unit) {
  fields.push_back({std::move(k), std::move(label), with_unit(std::to_string(value), unit),
                    std::to_string(value)});
  return *this;
}

Section& Section::text(std::string k, std::string label, std::string value) {
  std::string json = json_string(value);
  fields.push_back({std::move(k), std::move(label), std::move(value), std::move(json)});
  return *this;
}

Section& Section::flag(std::string k, std::string label, bool value) {
  fields.push_back({std::move(k), std::move(label), value ? "yes" : "no", value ? "true" : "false"});
  return *this;
}

Section& Section::raw_number(std::string k, std::string label, std::uint64_t value) {
  raw.push_back({std::move(k), std::move(label), std::to_string(value), std::to_string(value)});
  return *this;
}

Section& Section::raw_flag(std::string k, std::string label, bool value) {
  raw.push_back({std::move(k), std::move(label), value ? "set" : "clear", value ? "true" : "false"});
  return *this;
}

Section& Section::raw_list(std::string k, std::string label,
                           const std::vector<std::uint64_t>& values, std::string_view empty_text) {
  std::string text, json = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i ? " " : "") + std::to_string(values[i]);
    json += (i ? "," : "") + std::to_string(values[i]);
  }
  raw.push_back({std::move(k), std::move(label), values.empty() ? std::string(empty_text) : text,
                 json + "]"});
  return *this;
}

Section& Section::optional_number(std::string k, std::string label, bool present,
                                  std::uint64_t value, std::string_view unit) {
  if (present) return number(std::move(k), std::move(label), value, unit);
  fields.push_back({std::move(k), std::move(label), "none", "null"});
  return *this;
}

std::string json_object(const std::vector<Field>& fields) {
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ",";
    out += json_string(fields[i].key) + ":" + fields[i].json;
  }
  return out + "}";
}

void print_items(const std::string& key, const std::vector<std::vector<Field>>& items, bool json) {
  if (json) {
    std::printf("{%s:[", json_string(key).c_str());
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::printf("%s%s", i ? "," : "", json_object(items[i]).c_str());
    }
    std::printf("]}\n");
    return;
  }
  for (const auto& item : items) {
    std::string line;
    for (const Field& f : item) {
      if (f.text.empty()) continue;
      if (!line.empty()) line += "  ";
      line += f.text;
    }
    std::printf("%s\n", line.c_str());
  }
}

void print(const std::vector<Section>& sections, bool json) {
  if (json) {
    print_json(sections);
  } else {
    print_text(sections);
  }
}

void json_line(const std::vector<Field>& fields) {
  print_object(fields);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace tavrinctl
