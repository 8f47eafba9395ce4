/* Compiler corpus input for struct, typedef and enum declarations and nested initialisers, some
   with elided braces, then struct assignment and member access through arrays and pointers. */
struct Point { int x, y; };
struct Shape { char name[6]; struct Point corner[2]; short tag; };
struct Shape shapes[2] = {{"box", {{1, 2}, {3, 4}}, 7}, {"dot", 5, 6, 7, 8, -1}};
typedef struct { short a; char b; } Pair;
enum Colour { RED, GREEN = 5, BLUE };
char *words[] = {"zero", "one"};
int area(struct Shape *s) {
    return (s->corner[1].x - s->corner[0].x) * (s->corner[1].y - s->corner[0].y);
}
int main() {
    struct Shape copy;
    Pair p = {1, 'x'};
    copy = shapes[1];
    copy.corner[1].x += 10;
    /* shapes[1] fills its corners as {5, 6} and {7, 8}, so the copy's area is (17 - 5) * (8 - 6) =
       24. */
    PrintFormatted("%s %d %d", copy.name, area(&copy), p.b);
    return 0;
}
