// Placeholder until the multiplier lands.
int main() { return 0; }
