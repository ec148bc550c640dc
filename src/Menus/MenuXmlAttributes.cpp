/*
 * Builds the record at the bottom of the reader's inheritance stack, from which each layout
 * element directly or indirectly copies its starting values. Fields not set here keep the
 * initialisers in the struct.
 */
#include "Menus/MenuXmlAttributes.h"

#include "Foundation/Constants.h"

MenuXmlAttributes MenuXmlAttributes::documentDefaults()
{
    MenuXmlAttributes record;
    record.font = MENU_DEFAULTS_FONT;
    record.text = MENU_DEFAULTS_TEXT;
    record.halign = MENU_DEFAULTS_HALIGN;
    record.valign = MENU_DEFAULTS_VALIGN;
    record.position = Vector2(MENU_DEFAULTS_X, MENU_DEFAULTS_Y);
    record.itemheight = MENU_DEFAULTS_ITEMHEIGHT;
    record.spacing = MENU_DEFAULTS_SPACING;
    record.leading = MENU_DEFAULTS_LEADING;
    record.color =
        Vectormath::Aos::Vector3(MENU_DEFAULTS_COLOR_R, MENU_DEFAULTS_COLOR_G, MENU_DEFAULTS_COLOR_B);
    record.color2nd = record.color;
    record.highlight = Vectormath::Aos::Vector3(MENU_DEFAULTS_HIGHLIGHT_R, MENU_DEFAULTS_HIGHLIGHT_G,
                                                MENU_DEFAULTS_HIGHLIGHT_B);
    // An element carries this name unless it or an enclosing element sets one.
    record.name = MUSIC_MENU_MUSIC;
    return record;
}
