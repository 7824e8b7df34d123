// Stand-in for the outside converter; filled in with the converter tests.
int main() { return 0; }
