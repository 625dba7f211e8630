// Kestrane: a full-screen ride through a city on a moped.
int main()
{
    return 0;
}
