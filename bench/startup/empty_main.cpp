// The floor of a command-line program here: a C++ program that opens nothing.
int main() {
    return 0;
}
