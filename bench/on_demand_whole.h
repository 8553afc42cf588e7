// Whether a value read through simdjson's On Demand interface, and
// everything in it, reads as its kind: each text unescaped, each number
// parsed (an integer past 64 bits as a double, as the request reader takes
// it), each literal checked. A line's root read this way, with nothing after
// it, is a line validated in one On Demand pass.
#ifndef BENCH_ON_DEMAND_WHOLE_H_
#define BENCH_ON_DEMAND_WHOLE_H_

#include <string_view>

#include <simdjson.h>

inline bool readsWhole(simdjson::ondemand::value value) {
  namespace ondemand = simdjson::ondemand;
  ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS) return false;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (value.get_object().get(object) != simdjson::SUCCESS) return false;
      for (auto field : object) {
        std::string_view key;
        ondemand::value member;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(member) != simdjson::SUCCESS || !readsWhole(member)) {
          return false;
        }
      }
      return true;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (value.get_array().get(array) != simdjson::SUCCESS) return false;
      for (auto element : array) {
        ondemand::value item;
        if (element.get(item) != simdjson::SUCCESS || !readsWhole(item)) return false;
      }
      return true;
    }
    case ondemand::json_type::string: {
      std::string_view text;
      return value.get_string().get(text) == simdjson::SUCCESS;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      double wide;
      return value.get_number().get(number) == simdjson::SUCCESS ||
             value.get_double().get(wide) == simdjson::SUCCESS;
    }
    case ondemand::json_type::boolean: {
      bool flag;
      return value.get_bool().get(flag) == simdjson::SUCCESS;
    }
    case ondemand::json_type::null: {
      bool null = false;
      return value.is_null().get(null) == simdjson::SUCCESS && null;
    }
  }
  return false;
}

#endif  // BENCH_ON_DEMAND_WHOLE_H_
