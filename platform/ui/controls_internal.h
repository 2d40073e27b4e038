// What the parts of the controls share (creation, values, attributes, lists):
// numbers as a numeric's data type holds them, the value a control shows, its
// text, and the items of rings and list boxes. Not for programs.
#pragma once

#include <QVariant>
#include <string>
#include <utility>

#include "platform/ui/internal.h"

namespace plat::ui::detail {

// Limits of a numeric's data type; also the range its entry widget accepts,
// so that a value the program sets is shown as it is.
std::pair<double, double> type_limits(DataType t);
bool is_integer(DataType t);
// A slide's bar divides by its span, so its value and range ends are numbers
// within the double type's limits, where no difference overflows.
bool within_doubles(double v);
// A value as the numeric's data type holds it.
double to_type(DataType t, double v);
std::string format_number(double v, int decimals);

// Shows a control's number (numerics, slides, LEDs, check boxes, switches).
void show_number(Control& c);
// Applies a numeric's data type, step and mode to its entry widget.
void configure_numeric(Control& c);

// Sizes a text message to its text, unless it has a box of its own.
void size_text(Control& c);
void apply_justify(Control& c);

// Items of rings and list boxes (lists.cpp).
int current_index(Control& c);
QVariant value_at(Control& c, int i);
// Selects the first item that holds `wanted`; an error when none does.
int select_value(Control& c, const QVariant& wanted);

}  // namespace plat::ui::detail
