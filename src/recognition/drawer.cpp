/*
 * Keeps the measured click points and regions of each resolution class and bundles them into one
 * NoreunLayout per class. The tables are globals built at program start; layout_for merges them on
 * its first call and afterwards only looks up. It must therefore not be called from another file's
 * static initialisers, where the tables may not be constructed yet.
 */
#include "recognition/drawer.h"

#include <stdexcept>

#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {

// The values are the screen's own, as measured; the column steps of "s" are
// not uniform (228, 227, 228), so nothing here is computed from a step.

const DrawerTable<platform::Point> noreun_time_table_drawer = {
    {cWIN_RES_TYPE_SMALL, {29, 339}},
    {cWIN_RES_TYPE_LARGE, {33, 372}},
};

const DrawerTable<platform::Point> noreun_time_table_close_btn_drawer = {
    {cWIN_RES_TYPE_SMALL, {1343, 294}},
    {cWIN_RES_TYPE_LARGE, {1638, 403}},
};

// The array index is the zone number: entries 0 and 1 share left 449 with tops 527 and 717, and
// entry 2 starts the next column at 677. Reordering would pair bosses with the wrong zones.
const DrawerTable<std::array<platform::Rect, kTimeZoneCount>> time_zone_drawer = {
    {cWIN_RES_TYPE_SMALL,
     {{
         {449, 527, 223, 29},
         {449, 717, 223, 29},
         {677, 527, 223, 29},
         {677, 717, 223, 29},
         {904, 527, 223, 29},
         {904, 717, 223, 29},
         {1132, 527, 223, 29},
         {1132, 717, 223, 29},
     }}},
    {cWIN_RES_TYPE_LARGE,
     {{
         {630, 666, 249, 30},
         {630, 882, 249, 30},
         {887, 666, 249, 30},
         {887, 882, 249, 30},
         {1144, 666, 249, 30},
         {1144, 882, 249, 30},
         {1401, 666, 249, 30},
         {1401, 882, 249, 30},
     }}},
};

// kTiw and kThor share one region; kOdin's lies further left by 227 pixels in the small class and
// 257 in the large.
const DrawerTable<DrawerTable<platform::Rect>> chuck_boss_check_zone_drawer = {
    {cWIN_RES_TYPE_SMALL,
     {
         {kTiw, {1138, 684, 105, 26}},
         {kThor, {1138, 684, 105, 26}},
         {kOdin, {911, 684, 105, 26}},
     }},
    {cWIN_RES_TYPE_LARGE,
     {
         {kTiw, {1407, 842, 105, 26}},
         {kThor, {1407, 842, 105, 26}},
         {kOdin, {1150, 842, 105, 26}},
     }},
};

const char* clock_icon_template(std::string_view win_res_type) {
  return win_res_type == cWIN_RES_TYPE_SMALL ? "images/clockicon_s.png" : "images/clockicon.png";
}

const NoreunLayout& layout_for(std::string_view win_res_type) {
  // Initialised once even when threads arrive together, and never changed, so returned references
  // stay valid until program exit.
  static const DrawerTable<NoreunLayout> layouts = [] {
    DrawerTable<NoreunLayout> all;
    for (const char* res : {cWIN_RES_TYPE_SMALL, cWIN_RES_TYPE_LARGE}) {
      // Each at() throws when a table lacks the class, so a class added to the loop needs an entry
      // in all four tables.
      all.emplace(
          res, NoreunLayout{noreun_time_table_drawer.at(res), noreun_time_table_close_btn_drawer.at(res),
                            time_zone_drawer.at(res), chuck_boss_check_zone_drawer.at(res), clock_icon_template(res)});
    }
    return all;
  }();
  const auto it = layouts.find(win_res_type);
  if (it == layouts.end())
    throw std::out_of_range("no timetable layout for resolution class \"" + std::string(win_res_type) + "\"");
  return it->second;
}

}  // namespace serindo
