// The program's screens arrive in later steps; for now it starts and ends.
int main() { return 0; }
