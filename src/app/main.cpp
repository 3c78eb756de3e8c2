int main() { return 0; }  // replaced by the start-up of the application shell
