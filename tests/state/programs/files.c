/* files.c: keeps three files open while it runs: writes numbered lines to
   out.txt (opened with "w"), reads in.txt round and round (its end found by
   FileGetByte and FileAtEnd), appends a letter a turn to app.txt ("a"), and in
   a separate folder sub/ updates the byte at a position in rec.dat ("rb+").
   Pauses with Delay every few turns and draws as it goes. */
#include "morvane.h"

char line[40];

int main(void) {
    int out, in, app, rec, i, c, total;
    out = FileOpen("out.txt", "w");
    in = FileOpen("in.txt", "r");
    app = FileOpen("app.txt", "a");
    total = 0;
    for (i = 0; i < 300; i++) {
        FormatToString(line, "%d:%d:%d\n", i, Random(), total);
        FileWrite(line, 1, StrLength(line), out);
        c = FileGetByte(in);
        if (c == -1) {
            if (FileAtEnd(in)) FileRewind(in);
        } else {
            total = total + c;
        }
        FilePutByte('a' + i % 26, app);
        DrawPoint(i % SCREEN_WIDTH, i / 4 % SCREEN_HEIGHT, MODE_INVERT);
        if (i % 7 == 0) Delay(15 + i % 5);
        if (i == 150) {
            FileClose(app);
            ChangeFolder("sub");
            rec = FileOpen("rec.dat", "rb+");
        }
        if (i > 150) {
            FileSeek(rec, i % 13, SEEK_SET);
            FilePutByte(i, rec);
        }
    }
    FileClose(out);
    FileClose(rec);
    PrintFormatted("%d", total);
    return 0;
}
