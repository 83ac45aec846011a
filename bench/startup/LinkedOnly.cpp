// The dynamic loader's share of a start-up: a program that does nothing, linked as the minimal
// Qt program is (bench_linked_qt) or as Dulcora is (bench_linked_dulcora), so that exec to exit
// is loading and relocating those libraries alone (bench/e2e/program_figures.py).
int main() {
    return 0;
}
