#pragma once

// The boss-time record (botam): what a scan reports for one boss. The worker
// builds it (recognition/botam_record.h), the delivery shows it as a text
// timetable or hands it to the store, which alone turns it into the document
// fields the guild's bot reads:
//
//   counting-down  fmDateTime, fmDateTimeTo, errorMargin, bossName, chapNumber, chapName, chapAlias
//   appearing-now  the same seven, then blessed
//
// A record refers to nothing else.
//
// Threads: any thread; a plain value: the worker builds the records of a scan,
// and once it hands them over the GUI thread owns them.

#include <optional>
#include <string>

#include "shared/kept_value.h"

namespace serindo {

struct BotamRecord {
  std::string fm_datetime;                  // "fmDateTime": "%Y-%m-%d %H:%M:%S", local time
  std::string fm_datetime_to;               // "fmDateTimeTo": the same format, never before fm_datetime
  std::optional<std::string> error_margin;  // "errorMargin": "day", "hour", "minute", "second"; absent = null
  std::string boss_name;                    // "bossName": also the name of the record's document
  KeptValue chap_number;                    // "chapNumber": the chapter entry's value, kind kept
  std::string chap_name;                    // "chapName"
  KeptValue chap_alias;                     // "chapAlias": the chapter entry's value, kind kept
  std::optional<bool> blessed;              // "blessed": only an appearing-now record carries it

  bool operator==(const BotamRecord&) const = default;
};

}  // namespace serindo
