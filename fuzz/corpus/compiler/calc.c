/* calc.c: evaluates arithmetic expressions written as text with a recursive
   descent parser, and prints each result on the text screen. Shows strings,
   pointers into them, recursion, switch and the text functions.
   Build: orvcc calc.c -I include -o calc.orv */
#include "morvane.h"

const char* text; /* the next character to read */
int failed;

int expression(void);

void skip_spaces(void) {
    while (*text == ' ') text++;
}

/* number | '(' expression ')' | '-' factor */
int factor(void) {
    int value = 0;
    skip_spaces();
    if (*text == '(') {
        text++;
        value = expression();
        skip_spaces();
        if (*text == ')') text++;
        else failed = 1;
        return value;
    }
    if (*text == '-') {
        text++;
        return -factor();
    }
    if (!IsDigit(*text)) {
        failed = 1;
        return 0;
    }
    while (IsDigit(*text)) value = value * 10 + (*text++ - '0');
    return value;
}

int term(void) {
    int value = factor();
    for (;;) {
        skip_spaces();
        switch (*text) {
        case '*': text++; value *= factor(); break;
        case '/':
        case '%': {
            char op = *text++;
            int divisor = factor();
            if (divisor == 0) {
                failed = 1;
                return 0;
            }
            value = op == '/' ? value / divisor : value % divisor;
            break;
        }
        default: return value;
        }
    }
}

int expression(void) {
    int value = term();
    for (;;) {
        skip_spaces();
        if (*text == '+') {
            text++;
            value += term();
        } else if (*text == '-') {
            text++;
            value -= term();
        } else {
            return value;
        }
    }
}

const char* sums[] = {"1 + 2 * 3", "(1 + 2) * 3", "100 / 7 % 4", "-(8 - 20) * 2", "7 / 0"};

int main(void) {
    int i;
    SetTextMode(TEXT_MODE_SMALL);
    for (i = 0; i < sizeof sums / sizeof sums[0]; i++) {
        int value;
        text = sums[i];
        failed = 0;
        value = expression();
        if (failed || *text) PrintFormatted("%s = ?\n", sums[i]);
        else PrintFormatted("%s = %d\n", sums[i], value);
    }
    PrintFormatted("计算完毕");
    WaitKey();
    return 0;
}
