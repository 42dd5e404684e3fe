#pragma once
// Preprocessor helpers that turn a line of event_table.inc into code: the payload field classes
// of a parenthesised field list and the placeholder values of a dump.

#define LUMIVALE_EVENT_ARITY_(_0, _1, _2, _3, n, ...) n
#define LUMIVALE_EVENT_ARITY(...) LUMIVALE_EVENT_ARITY_(_ __VA_OPT__(, ) __VA_ARGS__, 3, 2, 1, 0)
#define LUMIVALE_EVENT_CAT_(a, b) a##b
#define LUMIVALE_EVENT_CAT(a, b) LUMIVALE_EVENT_CAT_(a, b)

#define LUMIVALE_EVENT_FIELDS_0()
#define LUMIVALE_EVENT_FIELDS_1(a) , a##Field
#define LUMIVALE_EVENT_FIELDS_2(a, b) , a##Field, b##Field
#define LUMIVALE_EVENT_FIELDS_3(a, b, c) , a##Field, b##Field, c##Field

// (Login, Password) -> ", LoginField, PasswordField"
#define LUMIVALE_EVENT_FIELD_CLASSES(...) \
    LUMIVALE_EVENT_CAT(LUMIVALE_EVENT_FIELDS_, LUMIVALE_EVENT_ARITY(__VA_ARGS__))(__VA_ARGS__)

// (a, b) -> ", a, b"; () -> nothing
#define LUMIVALE_EVENT_VALUES(...) __VA_OPT__(, ) __VA_ARGS__

// (statement) -> statement
#define LUMIVALE_EVENT_UNPAREN(...) __VA_ARGS__
