// The menus' shared resources and widget factories.
#include "menus/menu_looks.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "display/font.h"
#include "display/mask.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_list.h"
#include "engine/widgets/widget_scroll.h"
#include "platform/window.h"
#include "race/game_settings.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

namespace {

// Copies the four state templates 0..3 with one mask each into the item, then sizes it.
void set_masked_looks(itItem& item, const ButtonNames& names) {
  const MenuResources& r = menu_resources();
  for (int i = 0; i < 4; ++i) {
    item.looks[i] = r.looks[i];
    item.looks[i].mask = find_menu_mask(names.look[i]);
  }
  item.layout();
}

ButtonNames with_suffixes(const std::string& stem, const char* l0, const char* l1, const char* l2, const char* l3) {
  return ButtonNames{{stem + l0 + ".msk", stem + l1 + ".msk", stem + l2 + ".msk", stem + l3 + ".msk"}};
}

// A world without the item's pictures still shows the item: its label as a text button.
void show_label(itItem& item, const char* label) {
  item.setText(label);
  item.style = kStyleFill | kStyleBevel;
  set_text_looks(item);
  item.layout();
}

ibFont* load_font(const char* name) { return font_load(name).release(); }

void release_font(ibFont*& font) {
  if (font) free_font(*font);
  delete font;
  font = nullptr;
}

}  // namespace

void set_text_looks(itItem& item) {
  const MenuResources& r = menu_resources();
  item.looks[0] = r.looks[1];
  item.looks[1] = r.looks[0];
  item.looks[2] = r.looks[3];
  item.looks[3] = r.looks[2];
}

itButton* make_text_button(const char* text, int id) {
  auto* b = new itButton(text, kStyleFill | kStyleBevel, id);
  show_label(*b, text);
  return b;
}

MenuResources& menu_resources() {
  static MenuResources resources;
  return resources;
}

void load_menu_fonts() {
  MenuResources& r = menu_resources();
  if (!r.largeFont) r.largeFont = load_font("large.fon");
  if (!r.menuFont) r.menuFont = load_font("menu.fon");
  // Every menu lists and labels in it: without it they would run blank.
  if (!r.menuFont) refuse_menu_font();
}

void refuse_menu_font() {
  std::vector<uint8_t> bytes;
  error_box(read_resource_file("menu.fon", bytes, false) ? "menu.fon is damaged." : "menu.fon is absent.");
}

namespace {
// The front end's menu font while the race display draws with its own copy. A plain pointer, not
// an owner: a fatal error leaves through the exit handlers, which may take a static owner down
// before the closing shells free the fonts, and those must still find the front end's to give back.
ibFont*& kept_front_end_font() {
  static ibFont* kept = nullptr;
  return kept;
}
}  // namespace

void use_race_menu_font() {
  MenuResources& r = menu_resources();
  ibFont*& kept = kept_front_end_font();
  if (!r.menuFont || kept) return;
  std::unique_ptr<ibFont> fresh = font_load("menu.fon");
  if (!fresh) return;  // the front end's goes on serving
  kept = new ibFont(std::move(*r.menuFont));
  r.menuFont->glyphSurface = nullptr;  // now the kept font's
  *r.menuFont = std::move(*fresh);
}

void restore_front_end_menu_font() {
  MenuResources& r = menu_resources();
  ibFont*& kept = kept_front_end_font();
  if (!kept) return;
  if (r.menuFont) {
    free_font(*r.menuFont);
    *r.menuFont = std::move(*kept);
  } else {
    free_font(*kept);
  }
  delete kept;
  kept = nullptr;
}

void free_menu_fonts() {
  restore_front_end_menu_font();
  MenuResources& r = menu_resources();
  if (it_state().font == r.menuFont || it_state().font == r.largeFont) it_state().font = nullptr;
  release_font(r.menuFont);
  release_font(r.largeFont);
}

std::string language_mask_folder(bool english, int maskSet) {
  return std::string(english ? "e_" : "r_") + mask_set_folder(maskSet);
}

ButtonNames picture_button_names(const char* name, bool english) {
  const std::string stem = (english && name[0] != 'w' ? "e" : "") + std::string(name);
  return with_suffixes(stem, "p", "a", "b", "b");
}

ButtonNames radio_button_names(const char* name, bool english) {
  return with_suffixes((english ? "e" : "") + std::string(name), "p", "a", "bp", "b");
}

ButtonNames menu_button_names(const char* name, bool english, int maskSet) {
  return with_suffixes(language_mask_folder(english, maskSet) + "\\" + name, "p", "a", "b", "b");
}

ButtonNames toggle_button_names(const char* name, bool english, int maskSet) {
  return with_suffixes(language_mask_folder(english, maskSet) + "\\" + name, "1", "3", "2", "4");
}

ibMask* find_menu_mask(const std::string& name) { return static_cast<ibMask*>(findMask(name.c_str())); }

ibImage* find_menu_texture(const std::string& name) { return static_cast<ibImage*>(findTexture(name.c_str())); }

void fit_to_screen(itItem& item) {
  int bw = 0, bh = 0;
  platform::window_border_size(bw, bh);
  const int bx = bw / 2 + 2, by = bh / 2 + 2;
  vrSysAppl* app = sys_appl();
  const int w = app ? app->xres : 640, h = app ? app->yres : 480;
  item.x0 = -bx;
  item.y0 = -by;
  item.x1 = w - bx;
  item.y1 = h - by;
}

itButton* make_picture_button(const char* name, int id) {
  auto* b = new itButton("", kStyleMask, id);
  set_masked_looks(*b, picture_button_names(name, is_english()));
  return b;
}

itButton* place_picture_button(const char* name, int id, int x, int y) {
  itButton* b = make_picture_button(name, id);
  b->moveBy(x - b->x0, y - b->y0);
  return b;
}

itButton* make_menu_button(const char* label, const char* name, int id) {
  auto* b = new itButton("", kStyleMask, id);
  set_masked_looks(*b, menu_button_names(name, is_english(), get_mask_set()));
  if (!b->looks[0].mask) show_label(*b, label);
  return b;
}

void fit_button_group(itParent* group, int width, bool row, int gap, ScaledMasks& copies) {
  const int now = group->x1 - group->x0;
  if (now <= width || width <= 0 || now <= 0) return;
  // The gaps and margins keep their size; the pictures take what is left.
  int pictures = 0;
  for (itItem* c = group->children; c; c = c->next()) pictures = row ? pictures + c->x1 - c->x0 : std::max(pictures, c->x1 - c->x0);
  const double k = std::max(double(pictures - (now - width)), 1.0) / double(std::max(pictures, 1));
  for (itItem* c = group->children; c; c = c->next()) {
    if (!(c->style & (kStyleMask | kStyleMaskTranslucent)) || !c->looks[0].mask) continue;
    for (itVisuals& look : c->looks) look.mask = copies.get(look.mask, k);
    c->layout();
  }
  for (itItem* c = group->children; c; c = c->next()) c->moveBy(-c->x0, -c->y0);
  if (row)
    group->layoutRow(gap);
  else
    group->layoutColumn(gap);
}

itRButton* make_radio_button(const char* name, int id, int x, int y, bool chosen) {
  auto* b = new itRButton("", kStyleMask, id);
  set_masked_looks(*b, radio_button_names(name, is_english()));
  b->moveBy(x - b->x0, y - b->y0);
  if (chosen) b->state |= kStatePressed;
  return b;
}

itRButton* make_text_radio_button(const char* text, int id) {
  auto* b = new itRButton(text, kStyleTextLeft, id);
  set_text_looks(*b);
  b->layout();
  return b;
}

itCButton* make_toggle_button(const char* label, const char* name, int id, bool on) {
  auto* b = new itCButton("", kStyleMask, id);
  set_masked_looks(*b, toggle_button_names(name, is_english(), get_mask_set()));
  if (!b->looks[0].mask) show_label(*b, label);
  if (on) b->state |= kStatePressed;
  return b;
}

itScrollBar* make_scroll_bar(const char* text, int16_t* value, int id) {
  auto* bar = new itScrollBar(text, kStyleMask, 1);
  *value = std::clamp<int16_t>(*value, 0, 100);
  bar->setup(100, value, nullptr, nullptr, 240, 20, 20, 0);
  bar->id = id;
  const std::string folder = std::string(mask_set_folder(get_mask_set())) + "\\";
  ibMask* track[2] = {find_menu_mask(folder + "scrb0.msk"), find_menu_mask(folder + "scrb1.msk")};
  // A world without the bar's pictures draws it in the text looks.
  const bool pictures = track[0] != nullptr;
  if (!pictures) {
    bar->style = kStyleFill | kStyleBevel;
    set_text_looks(*bar);
  }
  // The state templates with the track's pictures: the label is written in their text colours.
  for (int i = 0; i < 4 && pictures; ++i) {
    bar->looks[i] = menu_resources().looks[i];
    bar->looks[i].mask = track[i & 1];
  }
  // By part id: the far arrow (0) stands at the right end, the near one (2) at the left.
  static const char* const parts[3] = {"scrr", "scrc", "scrl"};
  for (int p = 0; p < 3; ++p)
    if (itItem* item = bar->part(p)) {
      item->style = pictures ? kStyleMask : kStyleFill | kStyleBevel;
      if (!pictures) set_text_looks(*item);
      for (int i = 0; i < 4 && pictures; ++i) item->looks[i].mask = find_menu_mask(folder + parts[p] + (i & 1 ? "1.msk" : "0.msk"));
    }
  // No second set-up: it hands the bar's looks to the parts again, and each arrow and the thumb
  // then drew the whole track's picture, three long strips across the bar.
  return bar;
}

itListBox* make_list_box(int x, int y, int width, int height) {
  auto* list = new itListBox("", kStyleFill | kStyleBevel, height);
  const MenuResources& r = menu_resources();
  // The chosen entry is written in the focused look's colour, the others in the normal look's:
  // the list takes them as a text item does (templates 1 and 0), so that the choice shows.
  list->looks[0] = r.looks[1];
  list->looks[1] = r.looks[0];
  list->looks[2] = list->looks[3] = r.looks[3];
  list->x1 = list->x0 + width;
  list->area.x1 = width + list->area.x0 - 2;
  list->setScrollBar(10);
  list->moveBy(x - list->x0, y - list->y0);
  return list;
}
